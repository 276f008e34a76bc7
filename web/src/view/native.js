// The frozen native editing path (host-kept documents shown as page images)
// in its first form: the empty state, and an open that says the path is not
// there yet.
import { cur, native } from '../core/state.js';

export function apply() {
  const name = document.getElementById('st-name');
  if (!cur() && name && !name.textContent) name.textContent = 'Dosya seçilmedi';
}

export async function openPath(path) {
  throw new Error(`yerel düzenleme yolu henüz yok: ${path}`);
}

export const nativeDocs = native;
