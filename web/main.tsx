import { createRoot } from "react-dom/client";

function fadeOutSplash() {
  const splash = document.getElementById("native-splash");
  if (!splash) return;
  splash.style.opacity = "0";
  setTimeout(() => splash.remove(), 400);
}

createRoot(document.getElementById("root")!).render(<div />);
fadeOutSplash();
