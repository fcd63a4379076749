// The 3D scene both globe views draw in: camera, orbit controls, stars, the
// globe layer object and an HTML layer for markers and labels. Everything is
// released by `dispose`.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { CSS2DRenderer } from 'three/examples/jsm/renderers/CSS2DRenderer.js';
import ThreeGlobe from 'three-globe';
import { AMBIENT_FPS, ambientIdleMs, createDrawSchedule, isSoftwareRenderer, SOFTWARE_AMBIENT_FPS, watchPresence, watchShown } from './drawSchedule';
import './tickers';

export interface GlobeScene {
  globe: ThreeGlobe;
  camera: THREE.PerspectiveCamera;
  controls: OrbitControls;
  /** Called before each drawn frame with the time (ms). */
  onFrame(fn: (t: number) => void): void;
  /** Something the view shows changed: draw it, at the full rate for `holdMs`
   *  (layer data: long enough for the layer's transition). */
  invalidate(holdMs?: number): void;
  setAutoRotate(on: boolean): void;
  flyTo(lat: number, lng: number, distance: number): void;
  zoomBy(factor: number): void;
  dispose(): void;
}

/** How long a layer's data change animates (the layers' transition, 1 s). */
export const LAYER_CHANGE_MS = 1300;
/** How long the camera keeps gliding after a drag (the controls' damping). */
const SETTLE_MS = 1500;

function stars(count: number, rMin: number, rMax: number, warmShare: number): THREE.Points {
  const positions = new Float32Array(count * 3);
  const colours = new Float32Array(count * 3);
  for (let i = 0; i < count; i++) {
    const r = rMin + Math.random() * (rMax - rMin);
    const theta = Math.random() * Math.PI * 2;
    const phi = Math.acos(2 * Math.random() - 1);
    positions.set([r * Math.sin(phi) * Math.cos(theta), r * Math.cos(phi), r * Math.sin(phi) * Math.sin(theta)], i * 3);
    const warm = Math.random() < warmShare;
    colours.set(warm ? [1, 0.85, 0.7] : [0.85, 0.9, 1], i * 3);
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
  return new THREE.Points(geometry, new THREE.PointsMaterial({ size: 1.6, vertexColors: true, sizeAttenuation: true }));
}

/** Throws when the machine offers no WebGL. */
export function createGlobeScene(host: HTMLElement, opts: { autoRotate: boolean; minDistance: number; maxDistance: number }): GlobeScene {
  // Where WebGL draws on the processor, multisampling and extra pixels are
  // what each frame costs most: the globe draws there at one pixel a pixel,
  // without multisampling.
  const software = isSoftwareRenderer(probeRendererName());
  const renderer = new THREE.WebGLRenderer({ antialias: !software, alpha: true });
  renderer.setPixelRatio(software ? 1 : Math.min(1.5, window.devicePixelRatio || 1));
  const labels = new CSS2DRenderer();
  labels.domElement.className = 'qzn-globe-labels';
  host.append(renderer.domElement, labels.domElement);
  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(45, 1, 1, 5000);
  camera.position.set(0, 80, 320);
  const controls = new OrbitControls(camera, labels.domElement);
  controls.enableDamping = true;
  controls.dampingFactor = 0.08;
  controls.rotateSpeed = 0.55;
  controls.enablePan = false;
  controls.minDistance = opts.minDistance;
  controls.maxDistance = opts.maxDistance;
  controls.autoRotate = opts.autoRotate;
  controls.autoRotateSpeed = 0.3;
  const globe = new ThreeGlobe({ animateIn: false });
  scene.add(globe, stars(3500, 700, 2300, 0.07), stars(500, 500, 1800, 0.07));
  scene.add(new THREE.AmbientLight(0xffffff, 1.4));
  const sun = new THREE.DirectionalLight(0xffffff, 1.2);
  sun.position.set(1, 0.5, 1);
  scene.add(sun);

  const frameFns: ((t: number) => void)[] = [];
  let flight: { from: THREE.Vector3; to: THREE.Vector3; start: number; ms: number } | null = null;
  let dragging = false;
  const draw = (t: number, dt: number) => {
    if (flight) {
      const k = Math.min(1, (performance.now() - flight.start) / flight.ms);
      const ease = 1 - (1 - k) ** 3;
      camera.position.lerpVectors(flight.from, flight.to, ease);
      if (k >= 1) flight = null;
    }
    // The auto-rotation turns by the time gone, whatever the frame rate.
    controls.update(dt);
    for (const fn of frameFns) fn(t);
    renderer.render(scene, camera);
    labels.render(scene, camera);
    return dragging || flight !== null;
  };
  // The layers' own animations (rings, transitions) run only while the view draws.
  const drawsOnProcessor = software || isSoftwareRenderer(rendererName(renderer));
  const schedule = createDrawSchedule(draw, {
    ambientFps: drawsOnProcessor ? SOFTWARE_AMBIENT_FPS : AMBIENT_FPS,
    onActive: (on) => (on ? globe.resumeAnimation() : globe.pauseAnimation()),
  });
  let someoneThere = true;
  // The auto-rotation and the pulsing rings are motion: a user who asks for
  // less motion sees the globe stand still between his own moves.
  const lessMotion = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  const ambient = () => someoneThere && !lessMotion?.matches && (controls.autoRotate || globe.ringsData().length > 0);
  const invalidate = (holdMs = 0) => {
    schedule.setAmbient(ambient());
    schedule.invalidate(holdMs);
  };
  controls.addEventListener('start', () => {
    dragging = true;
    invalidate();
  });
  controls.addEventListener('end', () => {
    dragging = false;
    invalidate(SETTLE_MS);
  });
  globe.onGlobeReady(() => invalidate(LAYER_CHANGE_MS));

  const resize = () => {
    const w = host.clientWidth || 800;
    const h = host.clientHeight || 600;
    renderer.setSize(w, h);
    labels.setSize(w, h);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    invalidate();
  };
  resize();
  const observer = new ResizeObserver(resize);
  observer.observe(host);
  const stopWatching = watchShown(host, (shown) => schedule.setShown(shown));
  const stopPresence = watchPresence((present) => {
    someoneThere = present;
    invalidate();
  }, ambientIdleMs(drawsOnProcessor));
  const onMotion = () => invalidate();
  lessMotion?.addEventListener?.('change', onMotion);
  invalidate();

  return {
    globe,
    camera,
    controls,
    onFrame: (fn) => frameFns.push(fn),
    invalidate,
    setAutoRotate: (on) => {
      controls.autoRotate = on;
      invalidate();
    },
    flyTo: (lat, lng, distance) => {
      const c = globe.getCoords(lat, lng, 0);
      const to = new THREE.Vector3(c.x, c.y, c.z).normalize().multiplyScalar(distance);
      flight = { from: camera.position.clone(), to, start: performance.now(), ms: 900 };
      invalidate();
    },
    zoomBy: (factor) => {
      const d = THREE.MathUtils.clamp(camera.position.length() * factor, controls.minDistance, controls.maxDistance);
      camera.position.setLength(d);
      invalidate();
    },
    dispose: () => {
      lessMotion?.removeEventListener?.('change', onMotion);
      schedule.dispose();
      stopWatching();
      stopPresence();
      observer.disconnect();
      controls.dispose();
      globe._destructor();
      scene.traverse((o) => {
        const mesh = o as THREE.Mesh;
        mesh.geometry?.dispose?.();
        const m = mesh.material as THREE.Material | THREE.Material[] | undefined;
        (Array.isArray(m) ? m : m ? [m] : []).forEach((x) => x.dispose());
      });
      renderer.dispose();
      // The page holds a few WebGL contexts at most: give this one back now.
      renderer.forceContextLoss();
      renderer.domElement.remove();
      labels.domElement.remove();
    },
  };
}

/** The renderer's name from a throwaway context, before the globe's own is
 *  made (its multisampling is chosen at creation); empty without WebGL. */
function probeRendererName(): string {
  try {
    const gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return '';
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return name;
  } catch {
    return '';
  }
}

function rendererName(renderer: THREE.WebGLRenderer): string {
  const gl = renderer.getContext();
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
}

/** Day and night of the Earth: the day map darkened on the night side across
 *  a soft terminator, sea glints on the lit side and a violet glow along it. */
export function earthMaterial(day: THREE.Texture | null, water: THREE.Texture | null): THREE.ShaderMaterial {
  return new THREE.ShaderMaterial({
    uniforms: { dayMap: { value: day }, waterMap: { value: water }, hasDay: { value: day ? 1 : 0 }, sunDir: { value: sunDirection(new Date()) } },
    vertexShader: `varying vec2 vUv; varying vec3 vNormal; void main() { vUv = uv; vNormal = normalize(mat3(modelMatrix) * normal); gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }`,
    fragmentShader: `uniform sampler2D dayMap; uniform sampler2D waterMap; uniform float hasDay; uniform vec3 sunDir; varying vec2 vUv; varying vec3 vNormal;
      void main() {
        vec3 base = hasDay > 0.5 ? texture2D(dayMap, vUv).rgb : vec3(0.16, 0.08, 0.26);
        float d = dot(normalize(vNormal), normalize(sunDir));
        float lit = smoothstep(-0.10, 0.15, d);
        vec3 night = base * vec3(0.07, 0.08, 0.15);
        vec3 colour = mix(night, base, lit);
        float glint = hasDay > 0.5 ? texture2D(waterMap, vUv).r : 0.0;
        colour += vec3(0.18) * glint * lit * pow(max(d, 0.0), 8.0);
        colour += vec3(0.7, 0.42, 1.0) * 0.25 * (1.0 - abs(d) * 6.0) * step(abs(d), 0.16);
        gl_FragColor = vec4(colour, 1.0);
      }`,
  });
}

/** The sun's direction for a UTC time (declination by day of year, longitude by hour). */
export function sunDirection(now: Date): THREE.Vector3 {
  const start = Date.UTC(now.getUTCFullYear(), 0, 0);
  const day = Math.floor((now.getTime() - start) / 86_400_000);
  const decl = (-23.44 * Math.cos(((2 * Math.PI) / 365) * (day + 10)) * Math.PI) / 180;
  const hours = now.getUTCHours() + now.getUTCMinutes() / 60;
  const lng = ((12 - hours) * 15 * Math.PI) / 180;
  // three-globe puts longitude 0 on +z and latitude along +y.
  return new THREE.Vector3(Math.cos(decl) * Math.sin(lng), Math.sin(decl), Math.cos(decl) * Math.cos(lng));
}
