// Placeholder until the native fetch bridge client lands: the web view's own fetch.
export async function fetch(input: string, init?: RequestInit): Promise<Response> {
  return window.fetch(input, init);
}
