// Minimal page: connects to the back end with the launch key and shows the
// real-time status.
const params = new URLSearchParams(location.hash.slice(1));
const key = params.get('key') || sessionStorage.getItem('qzn.key');
if (key) sessionStorage.setItem('qzn.key', key);
const status = document.getElementById('status');
const ws = new WebSocket(`ws://${location.host}/events?key=${encodeURIComponent(key || '')}`);
ws.onopen = () => { status.textContent = 'Connecté au client.'; };
ws.onclose = () => { status.textContent = 'Déconnecté du client.'; };
