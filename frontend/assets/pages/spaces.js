// The spaces of the organisation: the list (archived ones on request), one space opened with its
// members, and a form that creates a space.
import { inApp, request } from "../bridge.js";
import { el, say, busy } from "../dom.js";

// The error text of a refused answer, or the status when the body says nothing.
function refusal(response) {
  try { return response.json().error.message; } catch (_) { return `The request failed (${response.status}).`; }
}

async function api(method, path, body) {
  const response = await request(method, path, body === undefined ? {}
    : { headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  if (!response.ok) throw new Error(refusal(response));
  return response.json();
}

// Every page of a list, in order.
async function everyItem(path) {
  const items = [];
  let cursor = null;
  do {
    const separator = path.includes("?") ? "&" : "?";
    const page = await api("GET", cursor ? `${path}${separator}cursor=${encodeURIComponent(cursor)}` : path);
    items.push(...page.items);
    cursor = page.next_cursor ?? null;
  } while (cursor);
  return items;
}

function swatch(colour) {
  const dot = el("span", { class: "status-dot" });
  dot.style.background = colour.startsWith("#") ? colour : `var(--${colour}, ${colour})`;
  return dot;
}

function renderSpace(detail, space, spacesPath) {
  const facts = el("dl", { class: "facts" },
    el("dt", { text: "Status" }), el("dd", { text: space.status }),
    el("dt", { text: "Your role" }), el("dd", { text: space.my_role ?? "not a member" }),
    el("dt", { text: "Members" }), el("dd", { text: String(space.member_count) }),
    el("dt", { text: "Time zone" }), el("dd", { text: space.time_zone }));
  const members = el("ul", { id: "space-members" });
  const note = el("div", { class: "message muted" });
  detail.replaceChildren(el("h2", { text: space.name }),
    space.description ? el("p", { text: space.description }) : "", facts, el("h3", { text: "Members" }), members, note);
  everyItem(`${spacesPath}/${encodeURIComponent(space.id)}/members`).then(
    (list) => members.replaceChildren(...list.map((m) =>
      el("li", { text: `${m.display_name || m.email} (${m.workspace_role})` }))),
    (error) => say(note, error.message, "bad"));
}

export default {
  path: "/spaces",
  title: "Spaces",
  render(container) {
    const list = el("ul", { id: "space-list" });
    const detail = el("section", { id: "space-detail", class: "card", hidden: true });
    const message = el("div", { id: "spaces-message", class: "message muted" });
    const archived = el("input", { id: "spaces-archived", type: "checkbox" });
    const name = el("input", { id: "space-name", class: "grow", placeholder: "Name", maxlength: "80", required: true });
    const description = el("input", { id: "space-description", class: "grow", placeholder: "Description (optional)" });
    const create = el("button", { id: "space-create", type: "submit", text: "Create" });
    let spacesPath = null;

    async function refresh() {
      const items = await everyItem(`${spacesPath}${archived.checked ? "?include_archived=true" : ""}`);
      list.replaceChildren(...items.map((space) => el("li", {},
        swatch(space.colour),
        el("a", { href: "#", text: space.name, onclick: (event) => {
          event.preventDefault();
          detail.hidden = false;
          api("GET", `${spacesPath}/${encodeURIComponent(space.id)}`).then(
            (fresh) => renderSpace(detail, fresh, spacesPath), (error) => say(message, error.message, "bad"));
        } }),
        space.status === "archived" ? el("span", { class: "muted", text: " (archived)" }) : "")));
      if (items.length === 0) say(message, "No spaces yet.");
    }

    const form = el("form", {
      onsubmit: (event) => {
        event.preventDefault();
        busy(create, async () => {
          try {
            const body = { name: name.value };
            if (description.value.trim() !== "") body.description = description.value;
            const space = await api("POST", spacesPath, body);
            name.value = "";
            description.value = "";
            say(message, `Created “${space.name}”.`, "ok");
            await refresh();
          } catch (error) { say(message, error.message, "bad"); }
        });
      },
    }, el("div", { class: "row" }, name, description, create));

    container.append(el("h1", { text: "Spaces" }),
      el("section", { class: "card" },
        el("label", { class: "row" }, archived, "Show archived spaces"), list, form, message),
      detail);
    if (!inApp) { say(message, "Spaces are available inside the app.", "bad"); return; }
    archived.addEventListener("change", () => refresh().catch((error) => say(message, error.message, "bad")));
    api("GET", "/v1/me").then((me) => {
      spacesPath = `/v1/organisations/${encodeURIComponent(me.organisation.id)}/spaces`;
      return refresh();
    }).catch((error) => say(message, error.message, "bad"));
  },
};
