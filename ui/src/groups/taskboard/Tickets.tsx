// The group task board ("Tickets de groupe"): tasks kept on this device, with
// status chips, a priority choice, a title search, and a form to write or
// edit a task.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import {
  COMMUNITY_GROUP, SUB_GROUPS, TASK_GROUPS, TASK_PRIORITIES, TASK_STATUSES, countByStatus, useTaskBoardStore, visibleTasks,
  type PriorityFilter, type Task, type TaskInput,
} from './store';
import './taskboard.css';
import { formatDate } from '../../shell/i18n/time';

const blank = (assignee: string): TaskInput => ({ title: '', body: '', status: 'open', priority: 'medium', groupId: COMMUNITY_GROUP, subGroup: '', assignee });

export function Tickets() {
  const { t, i18n } = useTranslation();
  const me = useAuthStore((s) => s.user?.displayName || s.user?.nickname || '');
  const tasks = useTaskBoardStore((s) => s.tickets);
  const filterStatus = useTaskBoardStore((s) => s.filterStatus);
  const filterPriority = useTaskBoardStore((s) => s.filterPriority);
  const actions = useTaskBoardStore((s) => s.actions);
  const [query, setQuery] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const [form, setForm] = useState<TaskInput>(() => blank(me));
  const counts = countByStatus(tasks);
  const shown = visibleTasks(tasks, filterStatus, filterPriority, query);
  const statusLabel = (id: string) => t(`taskboard.statuses.${id}`, TASK_STATUSES.find((x) => x.id === id)?.label ?? id);
  const priorityLabel = (id: string) => t(`taskboard.priorities.${id}`, TASK_PRIORITIES.find((x) => x.id === id)?.label ?? id);

  const submit = () => {
    if (!form.title.trim()) return;
    if (editing) actions.update(editing, form);
    else actions.add(form);
    setEditing(null);
    setForm(blank(me));
  };
  const edit = (x: Task) => {
    setEditing(x.id);
    setForm({ title: x.title, body: x.body, status: x.status, priority: x.priority, groupId: x.groupId, subGroup: x.subGroup ?? '', assignee: x.assignee ?? '' });
  };
  const set = (patch: Partial<TaskInput>) => setForm((f) => ({ ...f, ...patch }));

  return (
    <section className="qzn-taskboard" data-testid="taskboard">
      <header>
        <h2>{t('taskboard.title', 'Tickets de groupe')}</h2>
        <small className="qzn-muted">{t('taskboard.subtitle', 'Support · tâches · incidents')}</small>
      </header>
      <div className="qzn-taskboard-filters">
        {TASK_STATUSES.map((s) => (
          <button key={s.id} type="button" className="qzn-chip" aria-pressed={filterStatus === s.id} onClick={() => actions.toggleStatusFilter(s.id)} data-testid={`taskboard-filter-${s.id}`}>
            {statusLabel(s.id)} <b>{counts[s.id]}</b>
          </button>
        ))}
        <select className="qzn-input" aria-label={t('taskboard.priority', 'Priorité')} value={filterPriority} onChange={(e) => actions.setFilterPriority(e.target.value as PriorityFilter)} data-testid="taskboard-filter-priority">
          <option value="all">{t('taskboard.allPriorities', 'Toutes priorités')}</option>
          {TASK_PRIORITIES.map((p) => <option key={p.id} value={p.id}>{priorityLabel(p.id)}</option>)}
        </select>
        <input className="qzn-input" type="search" placeholder={t('taskboard.search', 'Rechercher un titre')} value={query} onChange={(e) => setQuery(e.target.value)} data-testid="taskboard-filter-search" />
      </div>

      <form className="qzn-taskboard-form" onSubmit={(e) => { e.preventDefault(); submit(); }} data-testid="taskboard-form">
        <h3>{editing ? t('taskboard.editTitle', 'Modifier le ticket') : t('taskboard.newTitle', 'Nouveau ticket')}</h3>
        <input className="qzn-input" placeholder={t('taskboard.fieldTitle', 'Titre')} value={form.title} onChange={(e) => set({ title: e.target.value })} data-testid="taskboard-add-title" />
        <textarea className="qzn-input" placeholder={t('taskboard.fieldBody', 'Description')} value={form.body} onChange={(e) => set({ body: e.target.value })} data-testid="taskboard-add-body" />
        <div className="qzn-taskboard-row">
          <select className="qzn-input" aria-label={t('taskboard.status', 'Statut')} value={form.status} onChange={(e) => set({ status: e.target.value as TaskInput['status'] })} data-testid="taskboard-add-status">
            {TASK_STATUSES.map((s) => <option key={s.id} value={s.id}>{statusLabel(s.id)}</option>)}
          </select>
          <select className="qzn-input" aria-label={t('taskboard.priority', 'Priorité')} value={form.priority} onChange={(e) => set({ priority: e.target.value as TaskInput['priority'] })} data-testid="taskboard-add-priority">
            {TASK_PRIORITIES.map((p) => <option key={p.id} value={p.id}>{priorityLabel(p.id)}</option>)}
          </select>
          <select className="qzn-input" aria-label={t('taskboard.group', 'Groupe')} value={form.groupId} onChange={(e) => set({ groupId: e.target.value })} data-testid="taskboard-add-group">
            {TASK_GROUPS.map((g) => <option key={g} value={g}>{g === COMMUNITY_GROUP ? t('taskboard.community', 'Communauté Qu3nzo') : g}</option>)}
          </select>
          <select className="qzn-input" aria-label={t('taskboard.subGroup', 'Sous-groupe')} value={form.subGroup ?? ''} onChange={(e) => set({ subGroup: e.target.value })} data-testid="taskboard-add-subgroup">
            {SUB_GROUPS.map((g) => <option key={g} value={g}>{g || t('taskboard.noSubGroup', 'Aucun')}</option>)}
          </select>
          <input className="qzn-input" placeholder={t('taskboard.assignee', 'Assigné à')} value={form.assignee ?? ''} onChange={(e) => set({ assignee: e.target.value })} data-testid="taskboard-add-assignee" />
        </div>
        <div className="qzn-taskboard-row">
          <Button type="submit" disabled={!form.title.trim()} data-testid="taskboard-add">{editing ? t('taskboard.save', 'Enregistrer') : t('taskboard.create', 'Créer un ticket')}</Button>
          {editing && <Button variant="ghost" onClick={() => { setEditing(null); setForm(blank(me)); }} data-testid="taskboard-cancel">{t('taskboard.cancel', 'Annuler')}</Button>}
        </div>
      </form>

      {shown.length === 0 ? (
        <p className="qzn-muted" data-testid="taskboard-empty">
          {tasks.length === 0 ? t('taskboard.empty', 'Aucun ticket pour l’instant. Crée le premier !') : t('taskboard.noMatch', 'Aucun ticket ne correspond aux filtres.')}
        </p>
      ) : (
        <ul className="qzn-taskboard-list" data-testid="taskboard-list">
          {shown.map((x) => (
            <li key={x.id} className="qzn-taskboard-card" data-testid={`task-${x.id}`} data-status={x.status} data-priority={x.priority}>
              <div className="qzn-taskboard-row">
                <button type="button" className={`qzn-chip status-${x.status}`} onClick={() => actions.cycle(x.id)} data-testid={`task-${x.id}-cycle`} title={t('taskboard.cycle', 'Changer le statut')}>
                  <span data-testid={`task-${x.id}-status`}>{statusLabel(x.status)}</span>
                </button>
                <UserText as="strong">{x.title}</UserText>
                <Button size="sm" variant="ghost" onClick={() => edit(x)} data-testid={`task-${x.id}-edit`}>{t('taskboard.edit', 'Modifier')}</Button>
                <Button size="sm" variant="ghost" onClick={() => actions.remove(x.id)} data-testid={`task-${x.id}-delete`}>{t('taskboard.delete', 'Supprimer')}</Button>
              </div>
              {x.body && <UserText as="p">{x.body}</UserText>}
              <small className="qzn-muted">
                {priorityLabel(x.priority)}
                {x.subGroup ? ` · ${x.subGroup}` : ''}
                {x.assignee ? ` → ${x.assignee}` : ''}
                {' · '}
                {formatDate(x.createdAt, { day: '2-digit', month: '2-digit', year: 'numeric' }, i18n.language)}
              </small>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
