// Statistics panels of a server party, and the statistics block the installed-server panel shows.
export { ServerStatsBlock } from './ServerStatsBlock';
export { StatsSection } from './StatsSection';
