// Small helpers the pages share to build their elements.

// An element with attributes (a "class", "text", or any attribute) and children.
export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (name === "text") node.textContent = value;
    else if (name === "class") node.className = value;
    else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value === true ? "" : value);
  }
  node.append(...children);
  return node;
}

// Shows a message in the element: plain, "ok" or "bad".
export function say(node, text, tone = "") {
  node.textContent = text;
  node.className = `message ${tone}`;
}

// Disables the button while the work runs.
export async function busy(button, work) {
  button.disabled = true;
  try { return await work(); } finally { button.disabled = false; }
}
