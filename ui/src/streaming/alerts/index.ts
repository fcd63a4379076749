// Stream alerts: the queue the studio's stage and the broadcast canvas show,
// its renderer, and the menu and editor of the studio header.
export { ALERT_KINDS, KIND_DEFAULTS, KIND_TOKENS, alertLabel, fillTemplate, isAlertKind, mergeOverride, renderAlert } from './render';
export type { AlertKind, AlertOverride, AlertPayload, RenderedAlert } from './render';
export { currentAlertIfEnabled, simulatedPayload, SIMULATED_NAMES, useStreamAlertsStore } from './store';
export type { OverridePatch, StreamAlert } from './store';
export { AlertsMenu, simulateAlert } from './AlertsMenu';
export { AlertEditor, applyAlertChange, CUSTOMISE_COST } from './AlertEditor';
export { AlertStageOverlay } from './AlertStageOverlay';
