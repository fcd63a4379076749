// The editor's projects as the screen holds them: the list, the project open
// in a workspace, and the last error of listing, creating or deleting.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { editorApi, type Project, type ProjectKind } from './api';

interface ProjectsState {
  projects: Project[];
  activeId: string | null;
  loading: boolean;
  error: string | null;
  actions: {
    load(): Promise<void>;
    /** The new project goes first and opens; null when creating failed. */
    create(name: string, kind: ProjectKind): Promise<Project | null>;
    remove(id: string): Promise<void>;
    open(id: string | null): void;
    /** A project changed (a file written): its date moves and it goes first. */
    touched(id: string): void;
  };
}

export const useProjectsStore = create<ProjectsState>()((set, get) => ({
  projects: [],
  activeId: null,
  loading: false,
  error: null,
  actions: {
    load: async () => {
      set({ loading: true });
      try {
        set({ projects: await editorApi.list(), loading: false, error: null });
      } catch (e) {
        set({ loading: false, error: errorText(e) });
      }
    },
    create: async (name, kind) => {
      try {
        const project = await editorApi.create(name, kind);
        set({ projects: [project, ...get().projects.filter((p) => p.id !== project.id)], activeId: project.id, error: null });
        return project;
      } catch (e) {
        set({ error: errorText(e) });
        return null;
      }
    },
    remove: async (id) => {
      try {
        await editorApi.remove(id);
        set({ projects: get().projects.filter((p) => p.id !== id), activeId: get().activeId === id ? null : get().activeId, error: null });
      } catch (e) {
        set({ error: errorText(e) });
      }
    },
    open: (id) => set({ activeId: id }),
    touched: (id) => {
      const found = get().projects.find((p) => p.id === id);
      if (!found) return;
      set({ projects: [{ ...found, updatedAt: Date.now() }, ...get().projects.filter((p) => p.id !== id)] });
    },
  },
}));
