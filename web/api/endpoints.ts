import { apiClient, getApiBaseUrl, seg } from "./client";

// Records are typed by the screens that use them; the envelopes here name the reply fields.
type Rec = Record<string, unknown>;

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
  getProjects: <T = Rec>() => apiClient.get<{ projects: T[] }>("/api/projects"),
  getProject: <T = Rec>(id: string) => apiClient.get<{ project: T }>(`/api/projects/${seg(id)}`),
  createProject: (project: Rec) => apiClient.post("/api/projects", project),
  updateProject: (id: string, changes: Rec) => apiClient.put(`/api/projects/${seg(id)}`, changes),
  deleteProject: (id: string) => apiClient.delete(`/api/projects/${seg(id)}`),
};

export const overlaysApi = {
  getProjectOverlays: <T = Rec>(projectId: string) =>
    apiClient.get<{ overlays: T[] }>(`/api/overlays/project/${seg(projectId)}`),
  getOverlay: <T = Rec>(id: string) => apiClient.get<{ overlay: T }>(`/api/overlays/${seg(id)}`),
  createOverlay: <T extends Rec = Rec & { id: string }>(projectId: string, overlay: Rec) =>
    apiClient.post<{ overlay: T }>(`/api/overlays/project/${seg(projectId)}`, overlay),
  updateOverlay: (id: string, overlay: Rec) => apiClient.put(`/api/overlays/${seg(id)}`, overlay),
  deleteOverlay: (id: string) => apiClient.delete(`/api/overlays/${seg(id)}`),
  getOverlayRender: (id: string) =>
    apiClient.get<string>(`/api/overlays/${seg(id)}/render`, { responseType: "text" }),
};

export const templatesApi = {
  getTemplates: <T = Rec>(includePublic?: boolean) =>
    apiClient.get<{ templates: T[] }>("/api/templates", { params: { includePublic } }),
  getTemplate: <T = Rec>(id: string) => apiClient.get<{ template: T }>(`/api/templates/${seg(id)}`),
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
  getAssets: <T = Rec>(type?: string) => apiClient.get<{ assets: T[] }>("/api/assets", { params: { type } }),
  getAsset: <T = Rec>(id: string) => apiClient.get<{ asset: T }>(`/api/assets/${seg(id)}`),
  getAssetWaveform: (id: string) => apiClient.get(`/api/assets/${seg(id)}/waveform`),
  uploadAsset: <T extends Rec = Rec & { id: string }>(file: Blob) =>
    apiClient.post<{ asset: T }>("/api/assets/upload", fileForm(file)),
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
  getGroupAssets: <T = Rec>() => apiClient.get<{ groupAssets: T[] }>("/api/group-assets"),
  getGroupAsset: <T = Rec>(id: string) => apiClient.get<{ groupAsset: T }>(`/api/group-assets/${seg(id)}`),
  createGroupAsset: (groupAsset: Rec) => apiClient.post("/api/group-assets", groupAsset),
  updateGroupAsset: (id: string, groupAsset: Rec) => apiClient.put(`/api/group-assets/${seg(id)}`, groupAsset),
  deleteGroupAsset: (id: string) => apiClient.delete(`/api/group-assets/${seg(id)}`),
};

export const alertsApi = {
  getAlertTemplates: <T = Rec>(eventType?: string) =>
    apiClient.get<{ alertTemplates: T[] }>("/api/alerts", { params: { eventType } }),
  getAlertTemplate: <T = Rec>(id: string) => apiClient.get<{ alertTemplate: T }>(`/api/alerts/${seg(id)}`),
  createAlertTemplate: <T extends Rec = Rec & { id: string }>(template: Rec) =>
    apiClient.post<{ alertTemplate: T }>("/api/alerts", template),
  updateAlertTemplate: (id: string, template: Rec) => apiClient.put(`/api/alerts/${seg(id)}`, template),
  deleteAlertTemplate: (id: string) => apiClient.delete(`/api/alerts/${seg(id)}`),
  triggerAlertTemplate: (id: string, eventData: unknown) =>
    apiClient.post(`/api/alerts/${seg(id)}/trigger`, { eventData }),
  getAlertLiveUrl: (id: string) => `${getApiBaseUrl()}/api/alerts/${seg(id)}/live`,
};
