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
    if (open && !open.elem.contains(e.target) && e.target !== open.owner) closePop();
  },
  true,
);
document.addEventListener('keydown', (e) => {
  if (open && e.key === 'Escape') {
    e.stopPropagation();
    closePop();
  }
});
