import type { Asset } from "../audio/assetLoader";
import type { GroupAsset } from "../editor/groupAssets/groupAssets";
import type { OverlayData } from "../editor/overlayTypes";
import type { AlertTemplate } from "../hooks/alerts";
import type { OverlaySummary, Project, Template } from "../hooks/projects";
import { apiClient, getApiBaseUrl, seg } from "./client";

// Replies are typed by the records the screens define; what is sent stays a plain record.
type Rec = Record<string, unknown>;

/** An overlay as the backend stores it. */
export interface StoredOverlay extends OverlaySummary {
  projectId?: string;
  data?: Partial<OverlayData>;
}

export interface BackendUser {
  id: string;
  email?: string;
  role?: string;
  language?: string;
  createdAt?: string;
  twitchUserId?: string;
  twitchUsername?: string;
  twitchAvatarUrl?: string;
}

export const authApi = {
  getCurrentUser: () => apiClient.get<{ user: BackendUser }>("/api/auth/me"),
};

export const userApi = {
  updateSettings: (settings: Rec) => apiClient.patch("/api/user/settings", settings),
};

export const twitchApi = {
  triggerTestEvent: (eventType: string) => apiClient.post("/api/twitch/test-event", { eventType }),
};

export const projectsApi = {
  getProjects: () => apiClient.get<{ projects: Project[] }>("/api/projects"),
  getProject: (id: string) => apiClient.get<{ project: Project }>(`/api/projects/${seg(id)}`),
  createProject: (project: Rec) => apiClient.post("/api/projects", project),
  updateProject: (id: string, changes: Rec) => apiClient.put(`/api/projects/${seg(id)}`, changes),
  deleteProject: (id: string) => apiClient.delete(`/api/projects/${seg(id)}`),
};

export const overlaysApi = {
  getProjectOverlays: (projectId: string) =>
    apiClient.get<{ overlays: OverlaySummary[] }>(`/api/overlays/project/${seg(projectId)}`),
  getOverlay: (id: string) => apiClient.get<{ overlay: StoredOverlay }>(`/api/overlays/${seg(id)}`),
  createOverlay: (projectId: string, overlay: Rec) =>
    apiClient.post<{ overlay: StoredOverlay }>(`/api/overlays/project/${seg(projectId)}`, overlay),
  updateOverlay: (id: string, overlay: Rec) => apiClient.put(`/api/overlays/${seg(id)}`, overlay),
  deleteOverlay: (id: string) => apiClient.delete(`/api/overlays/${seg(id)}`),
  getOverlayRender: (id: string) =>
    apiClient.get<string>(`/api/overlays/${seg(id)}/render`, { responseType: "text" }),
};

export const templatesApi = {
  getTemplates: (includePublic?: boolean) =>
    apiClient.get<{ templates: Template[] }>("/api/templates", { params: { includePublic } }),
  getTemplate: (id: string) => apiClient.get<{ template: Template }>(`/api/templates/${seg(id)}`),
  createTemplate: (template: Rec) => apiClient.post("/api/templates", template),
  updateTemplate: (id: string, template: Rec) => apiClient.put(`/api/templates/${seg(id)}`, template),
  deleteTemplate: (id: string) => apiClient.delete(`/api/templates/${seg(id)}`),
  cloneTemplate: (id: string, body: Rec) => apiClient.post(`/api/templates/${seg(id)}/clone`, body),
};

function fileForm(file: Blob): FormData {
  const form = new FormData();
  form.append("file", file);
  return form;
}

export const assetsApi = {
  getAssets: (type?: string) => apiClient.get<{ assets: Asset[] }>("/api/assets", { params: { type } }),
  getAsset: (id: string) => apiClient.get<{ asset: Asset }>(`/api/assets/${seg(id)}`),
  getAssetWaveform: (id: string) => apiClient.get(`/api/assets/${seg(id)}/waveform`),
  uploadAsset: (file: Blob) =>
    apiClient.post<{ asset: Asset }>("/api/assets/upload", fileForm(file)),
  deleteAsset: (id: string) => apiClient.delete(`/api/assets/${seg(id)}`),
  uploadCover: (id: string, file: Blob) => apiClient.post(`/api/assets/${seg(id)}/cover`, fileForm(file)),
  getAssetFile: (id: string) => `${getApiBaseUrl()}/api/assets/${seg(id)}/file`,
  updateAsset: (id: string, changes: Rec) => apiClient.put(`/api/assets/${seg(id)}`, changes),
  toggleFavorite: (id: string) => apiClient.post(`/api/assets/${seg(id)}/favorite`),
  getFavorites: () => apiClient.get<{ favorites: string[] }>("/api/assets/favorites/list"),
};

export const playlistsApi = {
  getPlaylists: <T = Rec>() => apiClient.get<{ playlists: T[] }>("/api/playlists"),
  getPlaylist: <T = Rec>(id: string) => apiClient.get<{ playlist: T }>(`/api/playlists/${seg(id)}`),
  createPlaylist: (playlist: Rec) => apiClient.post("/api/playlists", playlist),
  updatePlaylist: (id: string, changes: Rec) => apiClient.put(`/api/playlists/${seg(id)}`, changes),
  deletePlaylist: (id: string) => apiClient.delete(`/api/playlists/${seg(id)}`),
  addItem: (id: string, assetId: string) => apiClient.post(`/api/playlists/${seg(id)}/items`, { assetId }),
  removeItem: (id: string, itemId: string) => apiClient.delete(`/api/playlists/${seg(id)}/items/${seg(itemId)}`),
  reorderItems: (id: string, itemIds: string[]) => apiClient.put(`/api/playlists/${seg(id)}/reorder`, { itemIds }),
};

export const groupAssetsApi = {
  getGroupAssets: () => apiClient.get<{ groupAssets: GroupAsset[] }>("/api/group-assets"),
  getGroupAsset: (id: string) => apiClient.get<{ groupAsset: GroupAsset }>(`/api/group-assets/${seg(id)}`),
  createGroupAsset: (groupAsset: Rec) => apiClient.post("/api/group-assets", groupAsset),
  updateGroupAsset: (id: string, groupAsset: Rec) => apiClient.put(`/api/group-assets/${seg(id)}`, groupAsset),
  deleteGroupAsset: (id: string) => apiClient.delete(`/api/group-assets/${seg(id)}`),
};

export const alertsApi = {
  getAlertTemplates: (eventType?: string) =>
    apiClient.get<{ alertTemplates: AlertTemplate[] }>("/api/alerts", { params: { eventType } }),
  getAlertTemplate: (id: string) => apiClient.get<{ alertTemplate: AlertTemplate }>(`/api/alerts/${seg(id)}`),
  createAlertTemplate: (template: Rec) =>
    apiClient.post<{ alertTemplate: AlertTemplate }>("/api/alerts", template),
  updateAlertTemplate: (id: string, template: Rec) => apiClient.put(`/api/alerts/${seg(id)}`, template),
  deleteAlertTemplate: (id: string) => apiClient.delete(`/api/alerts/${seg(id)}`),
  triggerAlertTemplate: (id: string, eventData: unknown) =>
    apiClient.post(`/api/alerts/${seg(id)}/trigger`, { eventData }),
  getAlertLiveUrl: (id: string) => `${getApiBaseUrl()}/api/alerts/${seg(id)}/live`,
};
