// The front end's way to the native side of the app: commands of the shell, and HTTP requests to
// the API served inside the app (paths under /v1/), whose answers stream back over a channel.
// Outside the app (a plain browser) every call rejects with a clear message.

const native = window.ruk;
const UPLOAD_CHUNK = 256 * 1024;

export const inApp = Boolean(native);

function notInApp() {
  return Promise.reject("this page talks to the Ruk app, and is not running inside it");
}

// Runs a command of the app; resolves with its answer, rejects with its error text.
export function invoke(command, args = {}, options = {}) {
  return native ? native.invoke(command, args, options) : notInApp();
}

// Runs a command of one of the shell's plugins ("dictation", "notification", "opener", ...).
export function invokePlugin(plugin, command, args = {}) {
  return native ? native.plugin(plugin, command, args) : notInApp();
}

function decodeBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function joinChunks(chunks) {
  const size = chunks.reduce((n, c) => n + c.length, 0);
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) { out.set(chunk, at); at += chunk.length; }
  return out;
}

// An answer of the API: status, headers ([name, value] pairs) and the body's bytes.
export class ApiResponse {
  constructor(status, headers, bytes) {
    this.status = status;
    this.headers = headers;
    this.bytes = bytes;
  }
  get ok() { return this.status >= 200 && this.status < 300; }
  header(name) {
    const wanted = name.toLowerCase();
    const found = this.headers.find(([n]) => n.toLowerCase() === wanted);
    return found ? found[1] : null;
  }
  text() { return new TextDecoder().decode(this.bytes); }
  json() { return JSON.parse(this.text()); }
}

// Sends one request to the API inside the app. `body` may be a string, bytes or a Blob.
export async function request(method, path, { headers = {}, body } = {}) {
  if (!native) return notInApp();
  const payload = body === undefined ? undefined
    : typeof body === "string" ? new TextEncoder().encode(body)
    : body instanceof Blob ? new Uint8Array(await body.arrayBuffer())
    : body;
  return new Promise((resolve, reject) => {
    let head = null;
    const chunks = [];
    const channel = native.channel((message) => {
      if (message.bytes !== undefined) { chunks.push(decodeBase64(message.bytes)); return; }
      const event = message.json;
      if (event.event === "head") head = event;
      else if (event.event === "end") { channel.close(); resolve(new ApiResponse(head.status, head.headers, joinChunks(chunks))); }
      else if (event.event === "error") { channel.close(); reject(event.message); }
    });
    native.invoke("local_request", {
      method, path, headers: Object.entries(headers), body: payload !== undefined, onResponse: channel,
    }).then(async (id) => {
      if (payload === undefined) return;
      for (let at = 0; at < payload.length; at += UPLOAD_CHUNK) {
        await native.invoke("local_request_body", {}, {
          headers: { "ruk-request": String(id) }, body: payload.subarray(at, at + UPLOAD_CHUNK),
        });
      }
      await native.invoke("local_request_end", { id });
    }).catch((error) => { channel.close(); reject(error); });
  });
}
