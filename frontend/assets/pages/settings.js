// The model provider's settings and key: where the assistant's requests go, the API key kept in
// the system keyring (only its last four characters are ever shown), and a test of the key.
import { invoke } from "../bridge.js";
import { el, say, busy } from "../dom.js";

const KEY_TEST_REASONS = {
  no_key: "No key is stored.",
  unreachable: "The provider could not be reached.",
  unauthorized: "The provider refused the key.",
  rejected: "The provider rejected the test request.",
};

export default {
  path: "/settings",
  title: "Settings",
  render(container) {
    const baseUrl = el("input", { id: "base-url", class: "grow", type: "url", spellcheck: "false", "aria-label": "Base URL" });
    const defaultUrl = el("span", { class: "muted" });
    const urlMessage = el("p", { class: "message" });
    const keyState = el("p", { id: "key-state" });
    const keyInput = el("input", { id: "key", class: "grow", type: "password", autocomplete: "off", placeholder: "Paste a new key", "aria-label": "API key" });
    const keyMessage = el("p", { class: "message" });
    let view = null;

    function showView(next) {
      view = next;
      baseUrl.value = view.base_url;
      defaultUrl.textContent = `Default: ${view.default_base_url}`;
      if (!view.keychain_available) say(keyState, "The system keyring is not available.", "bad");
      else if (view.key.set) say(keyState, `A key ending in ${view.key.last4} is stored.`, "ok");
      else say(keyState, "No key is stored.", "muted");
    }

    const saveUrl = el("button", { type: "submit", text: "Save" });
    const resetUrl = el("button", {
      type: "button", class: "secondary", text: "Use default",
      onclick: () => { baseUrl.value = view?.default_base_url ?? ""; },
    });
    const urlForm = el("form", {
      onsubmit: (event) => {
        event.preventDefault();
        busy(saveUrl, async () => {
          try {
            showView(await invoke("local_settings_set", { settings: { provider: "anthropic", base_url: baseUrl.value } }));
            say(urlMessage, "Saved.", "ok");
          } catch (error) {
            say(urlMessage, error === "invalid_base_url" ? "That is not a valid base URL." : String(error), "bad");
          }
        });
      },
    }, el("div", { class: "row" }, baseUrl, saveUrl, resetUrl), defaultUrl, urlMessage);

    const saveKey = el("button", { type: "submit", text: "Save key" });
    const removeKey = el("button", {
      type: "button", class: "secondary", text: "Remove key",
      onclick: () => busy(removeKey, async () => {
        try { showView(await invoke("local_provider_key_set", { key: null })); say(keyMessage, "Removed.", "ok"); }
        catch (error) { say(keyMessage, keyError(error), "bad"); }
      }),
    });
    const testKey = el("button", {
      type: "button", class: "secondary", text: "Test key",
      onclick: () => busy(testKey, async () => {
        try {
          const answer = await invoke("local_provider_test");
          if (answer.ok) say(keyMessage, "The provider accepted the key.", "ok");
          else say(keyMessage, KEY_TEST_REASONS[answer.reason] ?? answer.reason, "bad");
        } catch (error) { say(keyMessage, String(error), "bad"); }
      }),
    });
    const keyForm = el("form", {
      onsubmit: (event) => {
        event.preventDefault();
        busy(saveKey, async () => {
          try {
            showView(await invoke("local_provider_key_set", { key: keyInput.value }));
            keyInput.value = "";
            say(keyMessage, "Saved.", "ok");
          } catch (error) { say(keyMessage, keyError(error), "bad"); }
        });
      },
    }, keyState, el("div", { class: "row" }, keyInput, saveKey, removeKey, testKey), keyMessage);

    container.append(
      el("h1", { text: "Settings" }),
      el("section", { class: "card" }, el("h2", { text: "Model provider" }),
        el("p", { class: "muted", text: "The assistant sends its requests to Anthropic's API at this address." }), urlForm),
      el("section", { class: "card" }, el("h2", { text: "API key" }), keyForm),
    );
    invoke("local_settings_get").then(showView, (error) => say(urlMessage, String(error), "bad"));
  },
};

function keyError(error) {
  if (error === "invalid_key") return "The key is empty.";
  if (error === "keychain_unavailable") return "The system keyring is not available.";
  return String(error);
}
