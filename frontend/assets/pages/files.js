// The files of a space: its folders browsed one at a time, uploads into the open folder,
// downloads, moving entries to the trash, and the trash with restore.
import { inApp, request } from "../bridge.js";
import { el, say, busy } from "../dom.js";

function refusal(response) {
  try { return response.json().error.message; } catch (_) { return `The request failed (${response.status}).`; }
}

async function send(method, path, options = {}) {
  const response = await request(method, path, options);
  if (!response.ok) throw new Error(refusal(response));
  return response;
}

async function api(method, path) {
  return (await send(method, path)).json();
}

// Every page of a list, in order; `keep` receives the first page (for its folder and path).
async function everyItem(path, keep = () => {}) {
  const items = [];
  let cursor = null;
  let first = true;
  do {
    const separator = path.includes("?") ? "&" : "?";
    const page = await api("GET", cursor ? `${path}${separator}cursor=${encodeURIComponent(cursor)}` : path);
    if (first) { keep(page); first = false; }
    items.push(...page.items);
    cursor = page.next_cursor ?? null;
  } while (cursor);
  return items;
}

function sizeText(bytes) {
  if (bytes === undefined) return "";
  const units = ["B", "KB", "MB", "GB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${units[unit]}`;
}

// Hands the bytes to the page as a saved file.
function save(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type: type || "application/octet-stream" }));
  const link = el("a", { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

export default {
  path: "/files",
  title: "Files",
  render(container) {
    const spaceSelect = el("select", { id: "files-space" });
    const crumbs = el("nav", { id: "files-path", class: "row" });
    const list = el("ul", { id: "files-list" });
    const trashList = el("ul", { id: "files-trash" });
    const message = el("div", { id: "files-message", class: "message muted" });
    const picker = el("input", { id: "files-upload", type: "file", multiple: true });
    const upload = el("button", { id: "files-upload-send", type: "submit", text: "Upload" });
    const folderName = el("input", { id: "files-folder-name", class: "grow", placeholder: "New folder", maxlength: "255" });
    const makeFolder = el("button", { id: "files-folder-create", type: "submit", text: "Create folder" });
    let organisationPath = null;
    let folderId = null; // null is the space's root

    const spacePath = () => `${organisationPath}/spaces/${encodeURIComponent(spaceSelect.value)}`;
    const failed = (error) => say(message, error.message ?? String(error), "bad");

    function open(id) {
      folderId = id;
      refresh().catch(failed);
    }

    async function showFolder() {
      let first = null;
      const query = folderId ? `?parent_id=${encodeURIComponent(folderId)}` : "";
      const items = await everyItem(`${spacePath()}/entries${query}`, (page) => { first = page; });
      const trail = [el("a", { href: "#", text: "Top", onclick: (event) => { event.preventDefault(); open(null); } })];
      for (const segment of first?.path ?? []) {
        trail.push(" / ", el("a", { href: "#", text: segment.name, onclick: (event) => {
          event.preventDefault();
          open(segment.id);
        } }));
      }
      crumbs.replaceChildren(...trail);
      list.replaceChildren(...items.map((entry) => {
        const isFolder = entry.kind === "folder";
        const name = isFolder
          ? el("a", { href: "#", text: `${entry.name}/`, onclick: (event) => { event.preventDefault(); open(entry.id); } })
          : el("span", { text: entry.name });
        const download = isFolder ? "" : el("button", { type: "button", text: "Download", onclick: (event) =>
          busy(event.currentTarget, async () => {
            try {
              const response = await send("GET",
                `${spacePath()}/files/${encodeURIComponent(entry.id)}/content?disposition=attachment`);
              save(response.bytes, entry.name, response.header("content-type"));
            } catch (error) { failed(error); }
          }) });
        const trash = el("button", { type: "button", text: "Trash", onclick: (event) =>
          busy(event.currentTarget, async () => {
            try {
              await send("DELETE", `${spacePath()}/${isFolder ? "folders" : "files"}/${encodeURIComponent(entry.id)}`);
              say(message, `Moved “${entry.name}” to the trash.`, "ok");
              await refresh();
            } catch (error) { failed(error); }
          }) });
        return el("li", { class: "row" }, name,
          el("span", { class: "muted grow", text: sizeText(entry.size_bytes) }), download, trash);
      }));
      if (items.length === 0) list.replaceChildren(el("li", { class: "muted", text: "This folder is empty." }));
    }

    async function showTrash() {
      const items = await everyItem(`${spacePath()}/trash`);
      trashList.replaceChildren(...items.map((item) => el("li", { class: "row" },
        el("span", { class: "grow", text: `${item.name}${item.kind === "folder" ? "/" : ""}` }),
        el("span", { class: "muted", text: `trashed ${new Date(item.trashed_at).toLocaleString()}` }),
        el("button", { type: "button", text: "Restore", onclick: (event) =>
          busy(event.currentTarget, async () => {
            try {
              await send("POST", `${spacePath()}/trash/${encodeURIComponent(item.id)}/restore`);
              say(message, `Restored “${item.name}”.`, "ok");
              await refresh();
            } catch (error) { failed(error); }
          }) }))));
      if (items.length === 0) trashList.replaceChildren(el("li", { class: "muted", text: "The trash is empty." }));
    }

    async function refresh() {
      if (!spaceSelect.value) return;
      await Promise.all([showFolder(), showTrash()]);
    }

    const uploadForm = el("form", {
      onsubmit: (event) => {
        event.preventDefault();
        busy(upload, async () => {
          try {
            for (const file of picker.files) {
              const query = new URLSearchParams({ name: file.name, on_conflict: "rename" });
              if (folderId) query.set("parent_id", folderId);
              await send("POST", `${spacePath()}/files?${query}`, {
                headers: { "content-type": file.type || "application/octet-stream" }, body: file,
              });
            }
            say(message, `Uploaded ${picker.files.length} file(s).`, "ok");
            picker.value = "";
            await refresh();
          } catch (error) { failed(error); }
        });
      },
    }, el("div", { class: "row" }, picker, upload));

    const folderForm = el("form", {
      onsubmit: (event) => {
        event.preventDefault();
        busy(makeFolder, async () => {
          try {
            const body = { name: folderName.value };
            if (folderId) body.parent_id = folderId;
            await send("POST", `${spacePath()}/folders`, {
              headers: { "content-type": "application/json" }, body: JSON.stringify(body),
            });
            folderName.value = "";
            await refresh();
          } catch (error) { failed(error); }
        });
      },
    }, el("div", { class: "row" }, folderName, makeFolder));

    container.append(el("h1", { text: "Files" }),
      el("section", { class: "card" },
        el("label", { class: "row" }, "Space ", spaceSelect), crumbs, list, uploadForm, folderForm, message),
      el("section", { class: "card" }, el("h2", { text: "Trash" }), trashList));
    if (!inApp) { say(message, "Files are available inside the app.", "bad"); return; }
    spaceSelect.addEventListener("change", () => open(null));
    api("GET", "/v1/me").then(async (me) => {
      organisationPath = `/v1/organisations/${encodeURIComponent(me.organisation.id)}`;
      const spaces = await everyItem(`${organisationPath}/spaces`);
      spaceSelect.replaceChildren(...spaces.map((space) => el("option", { value: space.id, text: space.name })));
      if (spaces.length === 0) { say(message, "Create a space first: files live in spaces."); return; }
      await refresh();
    }).catch(failed);
  },
};
