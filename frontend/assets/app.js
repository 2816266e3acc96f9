// The frame of the front end: the navigation, the theme, the page router and the daily update
// check. A page is a module exporting { path, title, render(container) }; add one to `pages`.
import { inApp, invoke } from "./bridge.js";
import status from "./pages/status.js";
import settings from "./pages/settings.js";
import spaces from "./pages/spaces.js";
import files from "./pages/files.js";

const pages = [status, spaces, files, settings];

const UPDATE_CHECK_EVERY_MS = 86_400_000;

function pageFor(path) {
  return pages.find((page) => page.path === path) ?? pages[0];
}

let leaveCurrent = null;

function show(path) {
  const page = pageFor(path);
  if (leaveCurrent) leaveCurrent();
  const container = document.getElementById("page");
  container.replaceChildren();
  document.title = `${page.title} · Ruk`;
  for (const link of document.querySelectorAll("#nav a")) {
    if (link.getAttribute("href") === page.path) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
  leaveCurrent = page.render(container) ?? null;
}

function navigate(path) {
  if (path !== location.pathname) history.pushState({}, "", path);
  show(path);
}

function buildNavigation() {
  const nav = document.getElementById("nav");
  for (const page of pages) {
    const link = document.createElement("a");
    link.href = page.path;
    link.textContent = page.title;
    link.dataset.link = "";
    nav.append(link);
  }
  document.addEventListener("click", (event) => {
    const link = event.target.closest("a[data-link]");
    if (!link || event.ctrlKey || event.shiftKey || event.metaKey || event.button !== 0) return;
    event.preventDefault();
    navigate(link.getAttribute("href"));
  });
  window.addEventListener("popstate", () => show(location.pathname));
}

function setUpTheme() {
  const select = document.getElementById("theme");
  select.value = document.documentElement.dataset.theme ?? "system";
  select.addEventListener("change", () => {
    const theme = select.value;
    if (theme === "system") delete document.documentElement.dataset.theme;
    else document.documentElement.dataset.theme = theme;
    try {
      if (theme === "system") localStorage.removeItem("ruk-theme");
      else localStorage.setItem("ruk-theme", theme);
    } catch (_) { /* storage unavailable: the choice lasts this session */ }
  });
}

// Any failure of the check counts as no update.
async function checkForUpdates() {
  let offered = null;
  try { offered = await invoke("update_check"); } catch (_) { return; }
  if (!offered) return;
  if (!confirm(`Ruk ${offered.version} is available. Install it now? Ruk restarts when it is done.`)) return;
  try { await invoke("update_install"); } catch (error) { alert(`The update could not be installed: ${error}`); }
}

buildNavigation();
setUpTheme();
show(location.pathname);
if (inApp) {
  checkForUpdates();
  setInterval(checkForUpdates, UPDATE_CHECK_EVERY_MS);
}
