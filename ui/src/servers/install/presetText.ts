// The labels, descriptions and notes of the install presets are written in
// French in the catalogue; they are shown through this lookup.
import { knownTexts } from '../../shell/i18n/known';
import { fr } from './texts';

export const presetText = knownTexts('srvPresets', fr.srvPresets);
