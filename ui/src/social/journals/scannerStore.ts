// Whether the QR scanner is shown; kept apart so the shell can open it
// without loading the decoder.
import { create } from 'zustand';

export const useQrScannerStore = create<{ open: boolean; setOpen(open: boolean): void }>()((set) => ({ open: false, setOpen: (open) => set({ open }) }));
