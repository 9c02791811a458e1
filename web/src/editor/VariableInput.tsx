import {
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
  type ChangeEvent,
  type ComponentPropsWithRef,
  type KeyboardEvent,
  type MouseEvent,
  type Ref,
} from "react";
import { joinClasses } from "../design/join-classes";
import { useTypingAfterRemoval } from "../design/use-typing-after-removal";
import { HighlightedText } from "./highlight-references";
import { useVariableContext, type VariableContextValue } from "./variable-context";
import { VariableHoverCard } from "./VariableHoverCard";
import { HOVER_HIDE_DELAY_MS, completeVariableReference, openReferenceAt, variableSuggestions, type OpenReference } from "./variable-info";
import "./variable-widgets.css";

export interface VariableInputProps extends ComponentPropsWithRef<"input"> {
  wrapperClassName?: string;
}

/** A single-line input for text that may hold `{{name}}` references; a plain input outside a variable context. */
export function VariableInput(props: VariableInputProps) {
  const context = useVariableContext();
  const keepTyping = useTypingAfterRemoval(props.onChange);
  if (!context) {
    const { wrapperClassName, type = "text", ref, ...input } = props;
    return (
      <span className={wrapperClassName}>
        <input
          type={type}
          {...input}
          ref={(element) => {
            keepTyping(element);
            assignRef(ref, element);
          }}
        />
      </span>
    );
  }
  return <ReferenceInput {...props} context={context} keepTyping={keepTyping} />;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

/** Sets the text as typing would, so that the owner's change handler sees it. */
function typeText(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

interface HoverState {
  name: string;
  left: number;
}

const QUERY_KEYS = new Set(["ArrowLeft", "ArrowRight", "Home", "End"]);

function ReferenceInput({
  wrapperClassName,
  context,
  keepTyping,
  ref,
  type = "text",
  ...input
}: VariableInputProps & { context: VariableContextValue; keepTyping: (element: HTMLInputElement | null) => void }) {
  const { value, defaultValue, onChange, onKeyDown, onKeyUp, onClick, onScroll, onBlur, className, readOnly, disabled } = input;
  const inputRef = useRef<HTMLInputElement | null>(null);
  const mirrorRef = useRef<HTMLDivElement | null>(null);
  const wrapperRef = useRef<HTMLSpanElement | null>(null);
  const listId = useId();
  const [ownText, setOwnText] = useState(String(defaultValue ?? ""));
  const text = value === undefined ? ownText : String(value);
  const [open, setOpen] = useState<OpenReference | null>(null);
  const [highlighted, setHighlighted] = useState(0);
  const [hover, setHover] = useState<HoverState | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const suggestionsOn = !readOnly && !disabled && onChange !== undefined;
  const suggestions = open ? variableSuggestions(context.lookup, open.query) : [];
  const listShown = open !== null && suggestions.length > 0;
  const active = listShown ? Math.min(highlighted, suggestions.length - 1) : -1;

  const syncScroll = useCallback(() => {
    if (inputRef.current && mirrorRef.current) mirrorRef.current.scrollLeft = inputRef.current.scrollLeft;
  }, []);
  useEffect(syncScroll, [text, syncScroll]);

  const cancelHide = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  };
  const hideSoon = () => {
    cancelHide();
    hideTimer.current = setTimeout(() => {
      hideTimer.current = null;
      setHover(null);
    }, HOVER_HIDE_DELAY_MS);
  };
  useEffect(() => cancelHide, []);

  // "Show value" swaps the icon under the pointer; WebKit then sends no mouseleave for the card or
  // the field, so while a card is shown the pointer is followed over the whole page. Escape closes
  // the card wherever the focus is, and goes on to whatever else it closes (a menu opened over it).
  const shown = hover !== null;
  useEffect(() => {
    if (!shown) return;
    const follow = (event: PointerEvent) => {
      const wrapper = wrapperRef.current;
      if (wrapper && !wrapper.contains(event.target as Node) && hideTimer.current === null) hideSoon();
    };
    const escape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      cancelHide();
      setHover(null);
    };
    document.addEventListener("pointermove", follow, true);
    document.addEventListener("keydown", escape, true);
    return () => {
      document.removeEventListener("pointermove", follow, true);
      document.removeEventListener("keydown", escape, true);
    };
  }, [shown]);

  const findQuery = (element: HTMLInputElement) => {
    if (!suggestionsOn) return;
    const caret = element.selectionStart ?? 0;
    if (caret !== (element.selectionEnd ?? caret)) return;
    const next = openReferenceAt(element.value, caret);
    setOpen((previous) => {
      if (!next) return null;
      if (!previous || previous.from !== next.from || previous.query !== next.query) setHighlighted(0);
      return next;
    });
  };

  const take = (name: string) => {
    const element = inputRef.current;
    if (!element || !open) return;
    const caret = element.selectionStart ?? element.value.length;
    const completed = completeVariableReference(element.value, open.from, caret, name);
    setOpen(null);
    typeText(element, completed.text);
    element.setSelectionRange(completed.caret, completed.caret);
    syncScroll();
  };

  const change = (event: ChangeEvent<HTMLInputElement>) => {
    if (value === undefined) setOwnText(event.target.value);
    onChange?.(event);
    findQuery(event.target);
    syncScroll();
  };

  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (listShown) {
      const handled = ["ArrowDown", "ArrowUp", "Enter", "Tab", "Escape"].includes(event.key);
      if (event.key === "ArrowDown") setHighlighted((active + 1) % suggestions.length);
      else if (event.key === "ArrowUp") setHighlighted((active - 1 + suggestions.length) % suggestions.length);
      else if (event.key === "Enter" || event.key === "Tab") take(suggestions[active]!.name);
      else if (event.key === "Escape") setOpen(null);
      if (handled) {
        event.preventDefault();
        if (event.key !== "ArrowDown" && event.key !== "ArrowUp") event.stopPropagation();
        return;
      }
    }
    onKeyDown?.(event);
  };

  const keyUp = (event: KeyboardEvent<HTMLInputElement>) => {
    if (open && QUERY_KEYS.has(event.key)) findQuery(event.currentTarget);
    syncScroll();
    onKeyUp?.(event);
  };

  const click = (event: MouseEvent<HTMLInputElement>) => {
    if (open) findQuery(event.currentTarget);
    onClick?.(event);
  };

  const pointerMove = (event: MouseEvent) => {
    const mirror = mirrorRef.current;
    const wrapper = wrapperRef.current;
    if (!mirror || !wrapper || listShown) return;
    // The card sits inside the wrapper: moves over it keep it open, as its own handlers say.
    if ((event.target as Element).closest?.(".vn-var-input__popover")) return;
    const under = [...mirror.querySelectorAll<HTMLElement>("[data-var-name]")].find((span) => {
      const box = span.getBoundingClientRect();
      return event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    });
    if (!under) {
      if (hover) hideSoon();
      return;
    }
    cancelHide();
    const left = under.getBoundingClientRect().left - wrapper.getBoundingClientRect().left;
    const name = under.dataset.varName!;
    if (!hover || hover.name !== name || hover.left !== left) setHover({ name, left });
  };

  return (
    <span ref={wrapperRef} className={joinClasses("vn-var-input", wrapperClassName)} onMouseMove={pointerMove} onMouseLeave={() => hover && hideSoon()}>
      <div ref={mirrorRef} className={joinClasses(className, "vn-var-input__mirror")} aria-hidden="true">
        <span className="vn-var-input__mirror-text">
          <HighlightedText text={text} lookup={context.lookup} />{" "}
        </span>
      </div>
      <input
        {...input}
        ref={(element) => {
          inputRef.current = element;
          keepTyping(element);
          assignRef(ref, element);
        }}
        type={type}
        className={joinClasses(className, "vn-var-input__input")}
        onChange={change}
        onKeyDown={keyDown}
        onKeyUp={keyUp}
        onClick={click}
        onScroll={(event) => {
          syncScroll();
          onScroll?.(event);
        }}
        onSelect={syncScroll}
        onBlur={(event) => {
          setOpen(null);
          onBlur?.(event);
        }}
        aria-autocomplete={suggestionsOn ? "list" : undefined}
        aria-controls={listShown ? listId : undefined}
        aria-activedescendant={listShown ? `${listId}-${active}` : undefined}
      />
      {listShown && (
        <div className="vn-var-input__popover" style={{ left: 0 }}>
          <ul className="vn-var-suggest" role="listbox" id={listId} data-testid="var-suggest">
            {suggestions.map((entry, index) => (
              <li
                key={entry.name}
                id={`${listId}-${index}`}
                role="option"
                aria-selected={index === active}
                className="vn-var-suggest__option"
                data-testid={`var-suggest-${entry.name}`}
                onMouseEnter={() => setHighlighted(index)}
                onMouseDown={(event) => {
                  event.preventDefault();
                  take(entry.name);
                }}
              >
                <span>{entry.name}</span>
                <span className="vn-var-suggest__scope">{entry.scopeLabel}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {hover && !listShown && (
        <div className="vn-var-input__popover" style={{ left: hover.left }} onMouseEnter={cancelHide} onMouseLeave={hideSoon}>
          {/* Keyed by name: a value shown for one variable is not shown for the next. */}
          <VariableHoverCard key={hover.name} name={hover.name} lookup={context.lookup} onEdit={context.onEdit} onAdd={context.onAdd} />
        </div>
      )}
    </span>
  );
}
