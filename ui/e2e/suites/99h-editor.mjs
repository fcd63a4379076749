// The project editor tried as a new user would, on a client of its own data
// folder: P creates a web project from Apps › Editor, edits and saves its
// page, sees it run in the preview frame (scripts only, under the preview's
// own policy, served sandboxed by the client), cancels a copyright warning (the files on disk stay as they were),
// exports it into a folder (the files arrive there, without the meta file),
// asks the assistant (which answers its own sentence while the AI commands
// are not there yet), and finds the project again after a reload.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { answerFileDialog, closeToasts, commandsServed, openTabAt, registerByCommand, reloadAs, sqlRunner, testWithShots, waitUntil } from '../support.mjs';

const APP_FOLDER = 'com.quenzo.app';

export default async function editorSuite(h) {
  const { assert, T, newAccount, artifacts, dbUrl } = h;
  const sql = sqlRunner(dbUrl);
  const who = newAccount('p99ha');
  const home = mkdtempSync(join(tmpdir(), 'qzn-e2e-99h-'));
  const projectsRoot = join(home, APP_FOLDER, 'editor', 'projects');
  const journal = join(home, APP_FOLDER, 'editor', 'audit.jsonl');
  const exportDest = mkdtempSync(join(tmpdir(), 'qzn-e2e-99h-export-'));
  const name = `Site p99h ${Date.now().toString(36).slice(-4)}`;
  const state = { tab: null, client: null, projectId: '' };
  const test = testWithShots(h, '99h-editor', () => ({ p: state.tab }));
  const shot = (label) => state.tab.screenshot({ path: join(artifacts, `99h-${label}.png`) });
  const until = (what, check, ms = T) => waitUntil(h, what, check, ms);
  const served = commandsServed(h, ['editor_project_create', 'editor_project_list', 'editor_file_write', 'editor_file_read', 'editor_guard_check', 'editor_project_export', 'editor_project_functions']);
  const ready = () => async () => !!state.tab && (await served());
  const withProject = () => async () => !!state.projectId && (await ready()());
  const onDisk = (rel) => readFileSync(join(projectsRoot, state.projectId, rel), 'utf8');
  const toast = (text) => state.tab.locator('.qzn-toast').filter({ hasText: text }).first();

  const openEditor = async () => {
    const tab = state.tab;
    await tab.bringToFront();
    for (let i = 0; i < 3 && (await tab.locator('[role="dialog"]').count()) > 0; i++) await tab.keyboard.press('Escape');
    await closeToasts(tab);
    await tab.click('[data-testid="scope-trigger"]');
    await tab.click('[role="option"][data-scope="apps"]');
    await tab.click('[data-testid="apps-scope"] [data-app="editor"]');
    await tab.locator('[data-testid="editor-scope"]').waitFor({ timeout: T });
  };
  const workspace = () => state.tab.locator(`[data-testid="web-workspace"][data-loaded="true"]`);
  /** Replaces the open file's text as a user would: select all, type. */
  const typeCode = async (text) => {
    const code = state.tab.locator('[data-testid="web-code"]');
    await code.click();
    await state.tab.keyboard.press('Control+A');
    await code.fill(text);
  };

  await test('P signs in on a client of his own data folder', async () => {
    await registerByCommand(h, sql, who);
    state.client = await h.startClient({ XDG_DATA_HOME: home }, 'client-p99h');
    state.tab = await openTabAt(h, state.client.url, who, 'client-p99h', { init: answerFileDialog });
    state.tab.on('close', () => state.client.stop().catch(() => undefined));
  }, { needs: served });

  await test('Apps › Editor: "Nouveau projet", a name and Enter make a web project with its starter page', async () => {
    await openEditor();
    const tab = state.tab;
    await tab.click('[data-testid="project-new"]');
    // Escape leaves the form without creating anything.
    await tab.locator('[data-testid="project-new-name"]').press('Escape');
    await tab.locator('[data-testid="project-new-form"]').waitFor({ state: 'detached', timeout: T });
    await tab.click('[data-testid="project-new"]');
    await tab.fill('[data-testid="project-new-name"]', name);
    await shot('new-project');
    await tab.locator('[data-testid="project-new-name"]').press('Enter');
    await workspace().waitFor({ timeout: T });
    state.projectId = await tab.locator('[data-testid="project-workspace"]').getAttribute('data-project-id');
    assert(/^p[0-9a-f]+$/.test(state.projectId), `project id ${state.projectId}`);
    const files = readdirSync(join(projectsRoot, state.projectId)).sort();
    assert(JSON.stringify(files) === JSON.stringify(['index.html', 'meta.json', 'script.js', 'style.css']), `files on disk: ${files}`);
    const meta = JSON.parse(onDisk('meta.json'));
    assert(meta.name === name && meta.kind === 'web', `meta ${JSON.stringify(meta)}`);
    // The starter page runs in the preview: its button answers a click.
    const frame = tab.frameLocator('[data-testid="web-preview"]');
    await frame.locator('#cta').click({ timeout: T });
    await frame.locator('#cta', { hasText: 'Ça marche !' }).waitFor({ timeout: T });
    await shot('starter');
  }, { needs: ready() });

  await test('editing the page previews the unsaved text, Ctrl+S saves it to disk', async () => {
    const tab = state.tab;
    const page = '<!doctype html>\n<html><body>\n<h1 id="titre">Bonjour p99h</h1>\n<button id="cta">Essayer</button>\n<script src="script.js"></script>\n</body></html>\n';
    await typeCode(page);
    const frame = tab.frameLocator('[data-testid="web-preview"]');
    await frame.locator('#titre', { hasText: 'Bonjour p99h' }).waitFor({ timeout: T });
    assert(onDisk('index.html') !== page, 'the page was written before it was saved');
    await tab.locator('[data-testid="web-code"]').press('Control+s');
    await toast('Fichier enregistré').waitFor({ timeout: T });
    await until('index.html saved', () => onDisk('index.html') === page);
    // The frame may run scripts and nothing else, under the page's own policy.
    const preview = tab.locator('[data-testid="web-preview"]');
    assert((await preview.getAttribute('sandbox')) === 'allow-scripts', 'the preview frame is not scripts-only');
    const policy = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data: blob:; font-src data:; media-src data: blob:";
    const doc = await tab.locator('[data-testid="web-preview-document"]').inputValue();
    assert(doc.includes(`content="${policy}"`), 'the preview document has no policy');
    assert(doc.includes('--c-accent:#c7f54a'), 'the colour variables are missing');
    // The client answers the posted page under that policy, sandboxed by its own header.
    const served = await tab.evaluate(async () => {
      const key = sessionStorage.getItem('qu3nzo:launchKey') ?? '';
      const r = await fetch(`/editor-preview?key=${encodeURIComponent(key)}`, { method: 'POST', headers: { 'content-type': 'application/x-www-form-urlencoded' }, body: 'document=%3Cp%3Eok%3C%2Fp%3E' });
      return { status: r.status, policy: r.headers.get('content-security-policy'), body: await r.text() };
    });
    assert(served.status === 200 && served.body === '<p>ok</p>' && served.policy === `${policy}; sandbox allow-scripts allow-modals`, `preview answer ${JSON.stringify(served)}`);
    await frame.locator('#cta').click();
    await frame.locator('#cta', { hasText: 'Ça marche !' }).waitFor({ timeout: T });
    // The functions panel lists the page's ids.
    await tab.locator('[data-testid="web-functions"]', { hasText: '#titre' }).waitFor({ timeout: T });
    await shot('saved');
  }, { needs: withProject() });

  await test('a copyright warning cancelled leaves the files on disk as they were', async () => {
    const tab = state.tab;
    const before = Object.fromEntries(['index.html', 'style.css', 'script.js'].map((f) => [f, onDisk(f)]));
    await typeCode('<h1>Une copie exacte de Minecraft</h1>');
    await tab.locator('[data-testid="web-code"]').press('Control+s');
    const dialog = tab.getByRole('dialog', { name: 'Avertissement copyright' });
    await dialog.waitFor({ timeout: T });
    await dialog.getByText('Copyright : ressemblance possible avec « minecraft »', { exact: false }).waitFor({ timeout: T });
    await shot('charter-warning');
    await dialog.getByRole('button', { name: 'Annuler', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: T });
    for (const [f, text] of Object.entries(before)) assert(onDisk(f) === text, `${f} changed after a cancelled warning`);
    // The check went to the journal with its verdict.
    const last = JSON.parse(readFileSync(journal, 'utf8').trim().split('\n').at(-1));
    assert(last.verdict === 'warned' && last.action === 'save' && last.project === state.projectId, `journal line ${JSON.stringify(last)}`);
    // Escape on a second warning cancels too.
    await tab.locator('[data-testid="web-code"]').press('Control+s');
    await dialog.waitFor({ timeout: T });
    await tab.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: T });
    assert(onDisk('index.html') === before['index.html'], 'index.html changed after Escape');
  }, { needs: withProject() });

  await test('"Exporter" copies the project into the folder picked, without its meta file', async () => {
    const tab = state.tab;
    await closeToasts(tab);
    await tab.evaluate((p) => {
      window.__qznPick = p;
    }, exportDest);
    await tab.click('[data-testid="web-export"]');
    await toast('Projet exporté').waitFor({ timeout: T });
    const folder = readdirSync(exportDest).find((f) => f.startsWith('Site p99h'));
    assert(folder, `nothing in ${exportDest}: ${readdirSync(exportDest)}`);
    const copied = readdirSync(join(exportDest, folder)).sort();
    assert(JSON.stringify(copied) === JSON.stringify(['index.html', 'script.js', 'style.css']), `exported: ${copied}`);
    assert(readFileSync(join(exportDest, folder, 'index.html'), 'utf8') === onDisk('index.html'), 'the exported page differs');
    assert(!existsSync(join(exportDest, folder, 'meta.json')), 'meta.json was exported');
    await shot('exported');
  }, { needs: withProject() });

  await test('an import of a key file is refused before it is read; a Markdown file joins the project', async () => {
    const tab = state.tab;
    await closeToasts(tab);
    const picks = join(home, APP_FOLDER, 'e2e-picks');
    mkdirSync(picks, { recursive: true });
    writeFileSync(join(picks, 'server.pem'), '-----BEGIN PRIVATE KEY-----\n');
    writeFileSync(join(picks, 'notes.md'), '# Notes p99h\n');
    await tab.evaluate((p) => {
      window.__qznPick = p;
    }, join(picks, 'server.pem'));
    await tab.click('[data-testid="web-import-file"]');
    await tab.locator('[data-testid="project-error"]', { hasText: 'Fichier protégé/signé/sensible refusé : « server.pem »' }).waitFor({ timeout: T });
    await tab.evaluate((p) => {
      window.__qznPick = p;
    }, join(picks, 'notes.md'));
    await tab.click('[data-testid="web-import-file"]');
    await toast('Fichier importé').waitFor({ timeout: T });
    await until('notes.md in the project', () => existsSync(join(projectsRoot, state.projectId, 'notes.md')) && onDisk('notes.md') === '# Notes p99h\n');
    assert(!existsSync(join(projectsRoot, state.projectId, 'server.pem')), 'the key file was imported');
  }, { needs: withProject() });

  await test('generation shows the assistant\'s failure in the error line and writes nothing', async () => {
    const tab = state.tab;
    await closeToasts(tab);
    const before = onDisk('index.html');
    await tab.fill('[data-testid="web-description"]', 'Un compteur de clics');
    await tab.click('[data-testid="web-generate"]');
    const line = tab.locator('[data-testid="project-error"]');
    await until('an error line', async () => (await line.count()) > 0 && !(await line.innerText()).includes('server.pem'));
    await shot('generation-error');
    assert(onDisk('index.html') === before, 'a failed generation wrote the page');
  }, { needs: async () => (await withProject()()) && !(await h.hasCommand('ai_chat')) });

  await test('after a reload the project is listed first and opens with its saved page', async () => {
    const tab = state.tab;
    await reloadAs(h, tab, who);
    await openEditor();
    const row = tab.locator('[data-testid="project-row"]').first();
    await row.waitFor({ timeout: T });
    assert((await row.getAttribute('data-project-id')) === state.projectId, 'the project is not first');
    assert((await row.innerText()).includes('App / Site web'), 'the kind label is missing');
    await shot('list');
    await row.locator('.qzn-pe-open').click();
    await workspace().waitFor({ timeout: T });
    const code = tab.locator('[data-testid="web-code"]');
    await until('the saved page', async () => (await code.inputValue()).includes('Bonjour p99h'));
    await tab.click('[data-testid="project-back"]');
    await tab.locator('[data-testid="project-list"]').waitFor({ timeout: T });
  }, { needs: withProject() });

  // The client of its own folder ends with the suite, and its folders with it.
  await state.tab?.close().catch(() => undefined);
  await state.client?.stop().catch(() => undefined);
  for (const dir of [home, exportDest]) rmSync(dir, { recursive: true, force: true });
}
