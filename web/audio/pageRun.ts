// Whether this page stands in for one that was lost: the page before it in this
// window and program run ended without leaving (the shell ended its stuck web
// process and loaded the page again, or the process crashed). Session storage
// lives as long as the window's page does, across reloads and new web
// processes; a page that leaves (a reload, a sign-in, the window closing) marks
// that it left, so only a lost one leaves its mark standing.
const KEY = "brevalon_page_open";

let lost: boolean | null = null;

function read(): string | null {
  try {
    return sessionStorage.getItem(KEY);
  } catch {
    return null;
  }
}

function write(value: string) {
  try {
    sessionStorage.setItem(KEY, value);
  } catch {
    // Without session storage every page counts as a fresh start.
  }
}

/** Marks this page open; call once the page runs. */
function watchThisPage() {
  lost = read() === "open";
  write("open");
  window.addEventListener("pagehide", () => write("left"));
  // Back from the page cache: open again.
  window.addEventListener("pageshow", (e) => e.persisted && write("open"));
}

/**
 * True, once, when the page before this one was lost: what it played is brought
 * back as it was. Every later call (another mounting of the player) is false.
 */
export function takeLostPage(): boolean {
  if (lost === null) watchThisPage();
  const was = lost === true;
  lost = false;
  return was;
}

/** For tests: forgets what this page has seen, as a fresh page load. */
export function resetPageRunForTests() {
  lost = null;
}
