// The status of the bridge: whether the page talks to the app, whether the Local organisation
// answers, and a console that sends one request to the API and shows its answer.
import { inApp, request } from "../bridge.js";
import { el, busy } from "../dom.js";

function fact(label, value) {
  return [el("dt", { text: label }), el("dd", {}, value)];
}

function dot(tone, text) {
  return el("span", {}, el("span", { class: `status-dot ${tone}` }), text);
}

function pretty(response) {
  const type = response.header("content-type") ?? "";
  if (type.includes("json")) {
    try { return JSON.stringify(response.json(), null, 2); } catch (_) { /* shown as text below */ }
  }
  return response.text();
}

function renderOrganisation(facts) {
  const state = el("dd", { id: "organisation-state" }, dot("", "Starting…"));
  facts.append(el("dt", { text: "Local organisation" }), state);
  if (!inApp) { state.replaceChildren(dot("bad", "Not available outside the app")); return; }
  // Any answer at all means the organisation runs and serves the API.
  request("GET", "/v1/auth/info").then(
    () => state.replaceChildren(dot("ok", "Running")),
    (error) => state.replaceChildren(dot("bad", String(error))),
  );
}

function renderConsole() {
  const method = el("select", { id: "request-method", "aria-label": "Method" },
    ...["GET", "POST", "PUT", "PATCH", "DELETE"].map((m) => el("option", { value: m, text: m })));
  const path = el("input", { id: "request-path", class: "grow", value: "/v1/auth/info", "aria-label": "Path", spellcheck: "false" });
  const body = el("textarea", { id: "request-body", rows: "3", class: "grow", placeholder: "Body (JSON), for POST, PUT and PATCH" });
  const result = el("div", { id: "request-result", class: "message muted", text: "No request sent yet." });
  const output = el("pre", { id: "request-output", class: "output", hidden: true });
  const send = el("button", { id: "request-send", type: "submit", text: "Send" });

  const form = el("form", {
    onsubmit: (event) => {
      event.preventDefault();
      busy(send, async () => {
        const started = performance.now();
        const hasBody = method.value !== "GET" && method.value !== "DELETE" && body.value.trim() !== "";
        try {
          const response = await request(method.value, path.value.trim(), hasBody
            ? { headers: { "content-type": "application/json" }, body: body.value } : {});
          const elapsed = Math.round(performance.now() - started);
          result.dataset.status = String(response.status);
          result.className = `message ${response.ok ? "ok" : "bad"}`;
          result.textContent = `${response.status} in ${elapsed} ms`;
          output.textContent = pretty(response);
          output.hidden = false;
        } catch (error) {
          result.dataset.status = "failed";
          result.className = "message bad";
          result.textContent = String(error);
          output.hidden = true;
        }
      });
    },
  },
  el("div", { class: "row" }, method, path, send),
  el("div", { class: "row" }, body),
  result, output);

  return el("section", { class: "card" }, el("h2", { text: "Send a request" }),
    el("p", { class: "muted", text: "Requests go to the API inside the app, as you." }), form);
}

export default {
  path: "/",
  title: "Status",
  render(container) {
    const facts = el("dl", { class: "facts" },
      ...fact("Bridge", inApp ? dot("ok", "Connected to the app") : dot("bad", "Not running inside the app")));
    renderOrganisation(facts);
    container.append(
      el("h1", { text: "Status" }),
      el("section", { class: "card" }, el("h2", { text: "The app" }), facts),
      renderConsole(),
    );
  },
};
