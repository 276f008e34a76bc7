// The recent-files list in local storage ("norvak.recent": paths, most
// recent first, at most ten).
const KEY = 'norvak.recent';
const MAX = 10;

export function recentList() {
  try {
    const v = JSON.parse(localStorage.getItem(KEY) ?? '[]');
    return Array.isArray(v) ? v.filter((p) => typeof p === 'string' && p) : [];
  } catch {
    return [];
  }
}

function store(list) {
  try {
    localStorage.setItem(KEY, JSON.stringify(list.slice(0, MAX)));
  } catch {
    // the list stays as it was
  }
}

export function rememberRecent(path) {
  if (!path) return;
  store([path, ...recentList().filter((p) => p !== path)]);
}

export function dropRecent(path) {
  store(recentList().filter((p) => p !== path));
}

// "Listeyi temizle" of the settings: the list is gone, not merely empty.
export function clearRecent() {
  try {
    localStorage.removeItem(KEY);
  } catch {
    // the list stays as it was
  }
}
