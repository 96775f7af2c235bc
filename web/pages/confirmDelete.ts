/** Asks the user to agree to a deletion; resolves true on consent. */
export function confirmDelete(message: string): Promise<boolean> {
  return Promise.resolve(window.confirm(message));
}
