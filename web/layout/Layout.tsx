import { Outlet } from "react-router";
import { PlayerBar } from "../audio/PlayerBar";
import { Header } from "./Header";
import { Sidebar } from "./Sidebar";

export function Layout() {
  return (
    <div className="flex h-screen bg-background">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <main className="min-h-0 flex-1 overflow-hidden">
          <Outlet />
        </main>
        {/* the player bar keeps its 64 px strip under every screen */}
        <PlayerBar />
      </div>
    </div>
  );
}
