// The gems wallet: its store, its dialog and the header button that opens it.
export { KIND_SIGN, STARTER_BONUS, defaultTipAmount, kindOfReason, txFromLedger, useGemsWalletStore, walletActions } from './store';
export type { WalletTx, WalletTxKind } from './store';
export { WalletButton, WalletDialog } from './WalletDialog';
