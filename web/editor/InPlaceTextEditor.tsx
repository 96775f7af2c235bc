import { useEffect, useRef, useState } from "react";

export interface InPlaceTextEditorProps {
  content: string;
  onCommit: (text: string) => void;
  onClose: () => void;
}

/** Edits a text element's content in place; plain text only, Enter stores, Escape drops. */
export function InPlaceTextEditor({ content, onCommit, onClose }: InPlaceTextEditorProps) {
  const ref = useRef<HTMLDivElement>(null);
  const finished = useRef(false);
  // Set once: React must not re-render into a block the user is typing in.
  const [initialContent] = useState(content);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.textContent = initialContent;
    el.focus();
    const range = document.createRange();
    range.selectNodeContents(el);
    range.collapse(false);
    const sel = window.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(range);
  }, [initialContent]);

  const commit = () => {
    if (finished.current || !ref.current) return;
    finished.current = true;
    onCommit(ref.current.innerText);
    onClose();
  };

  return (
    <div
      ref={ref}
      data-testid="inplace-editor"
      contentEditable="plaintext-only"
      suppressContentEditableWarning
      spellCheck={false}
      style={{ width: "100%", height: "100%", outline: "none", cursor: "text" }}
      onMouseDown={(e) => e.stopPropagation()}
      onPaste={(e) => {
        // Only text enters the document, whatever the clipboard holds.
        e.preventDefault();
        document.execCommand("insertText", false, e.clipboardData.getData("text/plain"));
      }}
      onDrop={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape") {
          e.preventDefault();
          finished.current = true;
          onClose();
        }
      }}
      onBlur={commit}
    />
  );
}
