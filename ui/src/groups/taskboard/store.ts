// The group task board: a list of tasks kept on this device only (crashes to
// look at, requests, design and tournament work), with its status and
// priority filters. Only the tasks are saved; the filters start over.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export type TaskStatus = 'open' | 'in-progress' | 'closed';
export type TaskPriority = 'low' | 'medium' | 'high' | 'urgent';

export interface Task {
  id: string;
  title: string;
  body: string;
  status: TaskStatus;
  priority: TaskPriority;
  groupId: string;
  subGroup?: string;
  assignee?: string;
  createdAt: string;
}

export const TASK_STATUSES: { id: TaskStatus; label: string }[] = [
  { id: 'open', label: 'Ouvert' },
  { id: 'in-progress', label: 'En cours' },
  { id: 'closed', label: 'Fermé' },
];
export const TASK_PRIORITIES: { id: TaskPriority; label: string }[] = [
  { id: 'low', label: 'Basse' },
  { id: 'medium', label: 'Moyenne' },
  { id: 'high', label: 'Haute' },
  { id: 'urgent', label: 'Urgente' },
];
export const COMMUNITY_GROUP = 'quenzo-crew';
export const TASK_GROUPS = [COMMUNITY_GROUP, 'Squad CS2', 'Survie Minecraft', 'Garage RL'];
export const SUB_GROUPS = ['', 'Stats Gaming', 'Forum', 'Tournois', 'Chat', 'Voice', 'Profil'];
export const TASKS_KEY = 'quenzo-tickets';

/** open → in progress → closed → open. */
export const nextStatus = (s: TaskStatus): TaskStatus => (s === 'open' ? 'in-progress' : s === 'in-progress' ? 'closed' : 'open');

export type StatusFilter = 'all' | TaskStatus;
export type PriorityFilter = 'all' | TaskPriority;

/** The tasks the filters and the title search keep, in the board's order. */
export function visibleTasks(tasks: Task[], status: StatusFilter, priority: PriorityFilter, query = ''): Task[] {
  const q = query.trim().toLowerCase();
  return tasks.filter((x) => (status === 'all' || x.status === status) && (priority === 'all' || x.priority === priority) && (!q || x.title.toLowerCase().includes(q)));
}

export const countByStatus = (tasks: Task[]): Record<TaskStatus, number> => ({
  open: tasks.filter((x) => x.status === 'open').length,
  'in-progress': tasks.filter((x) => x.status === 'in-progress').length,
  closed: tasks.filter((x) => x.status === 'closed').length,
});

const SAMPLES: Task[] = [
  { id: 'tick-1', title: 'Crash au lancement du mode classé', body: 'Le client se ferme après la sélection de la carte.', status: 'open', priority: 'urgent', groupId: 'Squad CS2', subGroup: 'Stats Gaming', assignee: 'Nova', createdAt: '2026-06-01T09:00:00.000Z' },
  { id: 'tick-2', title: 'Ajouter un filtre par serveur sur le forum', body: 'Pouvoir trier les sujets par serveur de jeu.', status: 'open', priority: 'medium', groupId: 'Survie Minecraft', subGroup: 'Forum', createdAt: '2026-06-02T14:30:00.000Z' },
  { id: 'tick-3', title: 'Refaire la bannière du groupe', body: 'Nouvelle bannière aux couleurs de la saison.', status: 'in-progress', priority: 'low', groupId: COMMUNITY_GROUP, subGroup: 'Profil', assignee: 'Pixel', createdAt: '2026-06-03T18:15:00.000Z' },
  { id: 'tick-4', title: 'Préparer le tournoi du samedi', body: 'Bracket, horaires et annonce dans le salon.', status: 'open', priority: 'high', groupId: 'Garage RL', subGroup: 'Tournois', assignee: 'Turbo', createdAt: '2026-06-04T20:00:00.000Z' },
];

export type TaskInput = Omit<Task, 'id' | 'createdAt'>;

interface TaskBoardState {
  tickets: Task[];
  filterStatus: StatusFilter;
  filterPriority: PriorityFilter;
  actions: {
    add(input: TaskInput): Task | null;
    update(id: string, patch: Partial<TaskInput>): void;
    remove(id: string): void;
    cycle(id: string): void;
    /** Picking the chosen status again clears the filter. */
    toggleStatusFilter(status: TaskStatus): void;
    setFilterPriority(p: PriorityFilter): void;
  };
}

export const useTaskBoardStore = create<TaskBoardState>()(
  persist(
    (set) => ({
      tickets: SAMPLES,
      filterStatus: 'all',
      filterPriority: 'all',
      actions: {
        add: (input) => {
          const title = input.title.trim();
          if (!title) return null;
          let task: Task | null = null;
          set((s) => {
            // Two tasks made in one millisecond still get their own ids.
            let ms = Date.now();
            while (s.tickets.some((x) => x.id === `tick-${ms}`)) ms += 1;
            task = { ...input, title, id: `tick-${ms}`, createdAt: new Date().toISOString() };
            return { tickets: [task, ...s.tickets] };
          });
          return task;
        },
        update: (id, patch) =>
          set((s) => ({
            tickets: s.tickets.map((x) => {
              if (x.id !== id) return x;
              const title = patch.title === undefined ? x.title : patch.title.trim() || x.title;
              return { ...x, ...patch, title };
            }),
          })),
        remove: (id) => set((s) => ({ tickets: s.tickets.filter((x) => x.id !== id) })),
        cycle: (id) => set((s) => ({ tickets: s.tickets.map((x) => (x.id === id ? { ...x, status: nextStatus(x.status) } : x)) })),
        toggleStatusFilter: (status) => set((s) => ({ filterStatus: s.filterStatus === status ? 'all' : status })),
        setFilterPriority: (p) => set({ filterPriority: p }),
      },
    }),
    persisted<TaskBoardState, { tickets: Task[] }>(TASKS_KEY, 0, (s) => ({ tickets: s.tickets })),
  ),
);
