// Same-day reminders, mounted by the shell while signed in: at start and
// every 30 minutes the calendar is read, and each event of today not yet
// reminded raises one system notification. The memory of the day's
// reminders survives a restart on the same day.
import { useEffect } from 'react';
import { notifySystem } from '../../shell/notify';
import { accountItem } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { tr } from '../../shell/i18n/tr';
import { eventsApi } from '../events/api';
import { calendarEventFromRow, dayKey, dueReminders, hourMinute, memoryFor, reminderTitle, startOf } from './logic';

export const REMINDER_KEY = 'qu3nzo.eventReminders.sent';
export const REMINDER_EVERY_MS = 1_800_000;

function readMemory(today: string) {
  try {
    return memoryFor(JSON.parse(accountItem.get(REMINDER_KEY) ?? 'null'), today);
  } catch {
    return memoryFor(null, today);
  }
}

/** One round: read, notify what is due, remember it. Errors are ignored. */
export async function remindToday(now = new Date()): Promise<number> {
  try {
    const rows = await eventsApi.calendar();
    const events = rows.map(calendarEventFromRow);
    const { due, memory } = dueReminders(events, readMemory(dayKey(now)), now);
    for (const e of due) {
      const at = startOf(e);
      await notifySystem(reminderTitle(e.title), tr('calendar.reminderBody', "Ça se passe aujourd'hui à {{time}}.", { time: at ? hourMinute(at) : '' }));
    }
    accountItem.set(REMINDER_KEY, JSON.stringify(memory));
    return due.length;
  } catch {
    return 0;
  }
}

export function useEventReminders() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    let running = false;
    const round = async () => {
      if (running) return;
      running = true;
      await remindToday();
      running = false;
    };
    void round();
    const timer = setInterval(() => void round(), REMINDER_EVERY_MS);
    return () => clearInterval(timer);
  }, [token]);
}
