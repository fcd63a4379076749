export { default as JournalsScreen } from './JournalsScreen';
export { JournalReader } from './JournalReader';
export { EntityQrDialog, JournalQrDialog, Qu3nzoQrImage } from './QrCodes';
export { default as QrScanner } from './Scanner';
export { useQrScannerStore } from './scannerStore';
export { useJournalStore } from './store';
