// What the folder's code reads of its texts: the French dictionary, the
// source of every default.
export { fr } from './fr';
