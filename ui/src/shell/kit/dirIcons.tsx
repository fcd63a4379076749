// Icons that point along the reading direction (back, next, send, reply,
// undo, sign out): mirrored when the interface reads right to left, so "back"
// still points to where the reader came from.
import { forwardRef } from 'react';
import {
  ArrowLeft as ArrowLeftIcon,
  ArrowRight as ArrowRightIcon,
  ChevronLeft as ChevronLeftIcon,
  ChevronRight as ChevronRightIcon,
  LogOut as LogOutIcon,
  Redo2 as Redo2Icon,
  Reply as ReplyIcon,
  Send as SendIcon,
  Undo2 as Undo2Icon,
  type LucideIcon,
  type LucideProps,
} from 'lucide-react';

function mirrored(Icon: LucideIcon): LucideIcon {
  const Mirrored = forwardRef<SVGSVGElement, LucideProps>(({ className, ...props }, ref) => (
    <Icon ref={ref} className={className ? `qzn-dir-icon ${className}` : 'qzn-dir-icon'} {...props} />
  ));
  Mirrored.displayName = Icon.displayName;
  return Mirrored as LucideIcon;
}

export const ArrowLeft = mirrored(ArrowLeftIcon);
export const ArrowRight = mirrored(ArrowRightIcon);
export const ChevronLeft = mirrored(ChevronLeftIcon);
export const ChevronRight = mirrored(ChevronRightIcon);
export const LogOut = mirrored(LogOutIcon);
export const Redo2 = mirrored(Redo2Icon);
export const Reply = mirrored(ReplyIcon);
export const Send = mirrored(SendIcon);
export const Undo2 = mirrored(Undo2Icon);
