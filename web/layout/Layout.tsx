import { Outlet } from "react-router";
import { deferredModule } from "../routing/deferredModule";
import { afterFirstScreen } from "../splash/splashFade";
import { Header } from "./Header";
import { Sidebar } from "./Sidebar";

// The player's code (audio engine, waveform, tooltips) is not needed to draw the first
// screen: its strip is drawn empty and the bar arrives right after it.
const playerBar = deferredModule(() => import("../audio/PlayerBar"));
afterFirstScreen(playerBar.load);

export function Layout() {
  const player = playerBar.useLoaded();
  return (
    <div className="flex h-screen bg-background">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main className="min-h-0 flex-1 overflow-hidden">
          <Outlet />
        </main>
        {/* the player bar keeps its 64 px strip under every screen */}
        {player ? <player.PlayerBar /> : <div className="relative z-50 h-16 shrink-0 border-t bg-card" />}
      </div>
    </div>
  );
}
