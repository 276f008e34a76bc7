// The page's one open popover (a floating menu or combo list): opening
// another closes it, and a press outside or Escape closes it.
let open = null;

export function closePop() {
  if (!open) return;
  const { elem, onClose } = open;
  open = null;
  elem.remove();
  onClose?.();
}

export function setPop(elem, owner, onClose) {
  closePop();
  open = { elem, owner, onClose };
}

export const popOwner = () => open?.owner ?? null;

document.addEventListener(
  'mousedown',
  (e) => {
    // A press on the owner (or the text inside it) is the owner's own
    // toggle, not an outside press.
    if (open && !open.elem.contains(e.target) && !open.owner?.contains(e.target)) closePop();
  },
  true,
);
document.addEventListener('keydown', (e) => {
  if (open && e.key === 'Escape') {
    e.stopPropagation();
    closePop();
  }
});
