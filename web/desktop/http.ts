// fetch() for the backend through the shell's HTTP fetch bridge. Requests and
// replies cross the bridge in pieces, so large uploads and downloads never sit
// whole in one message; the result is a real Response.
import { invoke, type InvokeArgs } from "./core";

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  redirected: boolean;
  headers: [string, string][];
  rid: number;
}

/** Size of the request-body pieces handed to the native side. */
export const UPLOAD_PIECE = 512 * 1024;

// Statuses whose responses carry no body.
const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304]);

// A body stream nobody reads any more (the page kept only the status) lets
// the native side drop its buffered bytes and the connection. A body read to
// its end or cancelled has let go already, and leaves the registry then.
const unread = new FinalizationRegistry<number>(releaseBody);

// Bodies being read. The web view's blob() and text() read on through the
// stream's source after letting the stream object itself go, so its collection
// says nothing while a read is under way: on a slow link a file's download was
// cut off half-way at the next collection.
const reading = new Set<number>();

/** Lets the native side drop a body nobody will read. */
function releaseBody(rid: number): void {
  if (reading.has(rid)) return;
  invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
}

/** A bridge call whose failure reaches the caller as fetch()'s network error. */
async function networkCall<T>(cmd: string, args: InvokeArgs): Promise<T> {
  try {
    return await invoke<T>(cmd, args);
  } catch (e) {
    throw new TypeError(errorText(e), { cause: e });
  }
}

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

function bytesOf(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new TypeError("unexpected body data from the fetch bridge");
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** One framed piece: [rid: u32 LE][flags: bit 0 = last][bytes]. */
export function framePiece(rid: number, last: boolean, bytes: Uint8Array): Uint8Array {
  const framed = new Uint8Array(5 + bytes.byteLength);
  new DataView(framed.buffer).setUint32(0, rid, true);
  framed[4] = last ? 1 : 0;
  framed.set(bytes, 5);
  return framed;
}

async function sendBody(rid: number, body: Blob): Promise<void> {
  let pos = 0;
  do {
    const end = Math.min(pos + UPLOAD_PIECE, body.size);
    const bytes = new Uint8Array(await body.slice(pos, end).arrayBuffer());
    // Answers once the native side has room for more, which paces the upload.
    await invoke("plugin:http|fetch_send", framePiece(rid, end === body.size, bytes));
    pos = end;
  } while (pos < body.size);
}

function responseHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    // Cookies stay with the native side, as a browser keeps them from scripts.
    const lower = name.toLowerCase();
    if (lower === "set-cookie" || lower === "set-cookie2") continue;
    try {
      headers.append(name, value);
    } catch {
      // A header the page's Headers cannot hold is left out.
    }
  }
  return headers;
}

function bodyStream(rid: number, signal: AbortSignal | null | undefined): ReadableStream<Uint8Array> {
  // Stands for the stream in the registry (the stream itself would stay reachable).
  const registration = {};
  const stream = new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        reading.add(rid);
        try {
          const chunk = bytesOf(await invoke("plugin:http|fetch_read_body", { rid }));
          if (chunk.byteLength === 0) {
            reading.delete(rid);
            unread.unregister(registration);
            controller.close();
          } else controller.enqueue(chunk);
        } catch (e) {
          reading.delete(rid);
          controller.error(signal?.aborted ? abortError(signal) : new TypeError(errorText(e)));
        }
      },
      async cancel() {
        reading.delete(rid);
        unread.unregister(registration);
        await invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
      },
    },
    // Nothing is fetched ahead of the reader.
    { highWaterMark: 0 },
  );
  unread.register(stream, rid, registration);
  return stream;
}

function makeResponse(head: ResponseHead, body: ReadableStream<Uint8Array> | null): Response {
  const init = { status: head.status, statusText: head.statusText, headers: responseHeaders(head.headers) };
  let response: Response;
  try {
    response = new Response(body, init);
  } catch (e) {
    if (!(e instanceof TypeError) || head.statusText === "") throw e;
    response = new Response(body, { ...init, statusText: "" });  // a reason phrase the page cannot hold
  }
  Object.defineProperty(response, "url", { value: head.url });
  Object.defineProperty(response, "redirected", { value: head.redirected });
  return response;
}

/** The web's fetch, for absolute URLs within the backend scope. */
export async function fetch(input: string, init?: RequestInit): Promise<Response> {
  const signal = init?.signal;
  if (signal?.aborted) throw abortError(signal);
  // The page's own Request does what the web's fetch does with the body:
  // the Content-Type (with the multipart boundary for form data) and the bytes.
  const request = new Request(input, init);
  const body = request.body ? await request.blob() : null;

  const rid = await networkCall<number>("plugin:http|fetch", {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers: [...request.headers],
      body: body ? { length: body.size } : null,
    },
  });

  const onAbort = () => {
    invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  };
  if (signal?.aborted) {
    onAbort();
    throw abortError(signal);
  }
  signal?.addEventListener("abort", onAbort, { once: true });
  const sending = invoke<ResponseHead>("plugin:http|fetch_send", { rid });
  // A failed piece ends the upload; the request's own outcome comes with the head.
  if (body) sendBody(rid, body).catch(() => {});

  let head: ResponseHead;
  try {
    head = await sending;
  } catch (e) {
    signal?.removeEventListener("abort", onAbort);
    if (signal?.aborted) throw abortError(signal);
    throw new TypeError(errorText(e), { cause: e });
  }

  if (request.method === "HEAD" || NULL_BODY_STATUS.has(head.status)) {
    signal?.removeEventListener("abort", onAbort);
    releaseBody(rid);
    return makeResponse(head, null);
  }
  return makeResponse(head, bodyStream(rid, signal));
}

/**
 * The status of a GET whose body nobody reads (the connection watchdog's check):
 * the same calls as fetch() followed by cancelling the body, without building a
 * Request, a Response, its headers and a body stream the caller would throw away.
 * Rejects as fetch() does when no reply arrives.
 */
export async function fetchStatus(url: string): Promise<number> {
  const rid = await networkCall<number>("plugin:http|fetch", {
    clientConfig: { method: "GET", url: new URL(url).href, headers: [], body: null },
  });
  const head = await networkCall<ResponseHead>("plugin:http|fetch_send", { rid });
  releaseBody(rid);
  return head.status;
}
