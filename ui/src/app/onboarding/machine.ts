// What this machine offers beyond what its platform allows, for the
// tutorial's feature list: the 3D globe draws only where the page gets a
// WebGL 2 context (its renderer asks for nothing less), the local AI
// answers only where a local model server runs, and game servers run in
// containers only where the Docker client is installed.
export type MachineProbe = 'webgl' | 'localAi' | 'docker';

/** Whether the page can draw the 3D globe here. */
export function canDrawGlobe(): boolean {
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return false;
    // The page holds a few contexts at most: this one goes back at once.
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return true;
  } catch {
    return false;
  }
}

/** Whether the local model server answers; a failed probe counts as no. */
export async function localAiRunning(): Promise<boolean> {
  try {
    // Loaded on demand: the tutorial shows before the areas are.
    const { aiApi } = await import('../../ai/api');
    return (await aiApi.ollamaStatus()).running === true;
  } catch {
    return false;
  }
}

/** Whether the Docker client is installed here; a failed probe counts as no. */
export async function dockerInstalled(): Promise<boolean> {
  try {
    const { dockerApi } = await import('../../servers');
    return (await dockerApi.status()).installed === true;
  } catch {
    return false;
  }
}
