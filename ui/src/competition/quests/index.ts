export { QuestsTab, SlotCard, type QuestPlace } from './QuestsTab';
export { ActiveQuests } from './ActiveQuests';
export { listenQuestEvents, advanceFor } from './autoProgress';
export { useQuestSlotsStore, usePersonalQuestsStore } from './store';
export { TrophyWall } from './TrophyWall';
