import { useEffect, useRef, type ChangeEvent, type ClipboardEvent, type KeyboardEvent } from "react";
import "./OtpInput.css";

export interface OtpInputProps {
  value: string;
  onChange: (value: string) => void;
  onComplete?: (value: string) => void;
  length?: number;
  disabled?: boolean;
  testId?: string;
  autoFocus?: boolean;
}

const leadingDigits = (text: string) => /^[0-9]*/.exec(text)![0];

/**
 * A code typed one digit per box. Several characters arriving in one box at once (an autofilled or
 * dictated code) are taken as the rest of the code, which is why a box holds one character only by
 * what it shows, not by a length limit that would cut such input off.
 */
export function OtpInput({ value, onChange, onComplete, length = 6, disabled = false, testId = "otp", autoFocus = true }: OtpInputProps) {
  const boxes = useRef<Array<HTMLInputElement | null>>([]);

  useEffect(() => {
    if (autoFocus) boxes.current[0]?.focus();
    // Only when the field appears.
  }, []);

  const focusBox = (index: number) => boxes.current[Math.max(0, Math.min(length - 1, index))]?.focus();

  // Every change goes through here: digits only, at most `length` of them.
  const apply = (next: string): string => {
    const digits = next.replace(/[^0-9]/g, "").slice(0, length);
    onChange(digits);
    if (digits.length === length) onComplete?.(digits);
    return digits;
  };

  const typeInto = (index: number) => (event: ChangeEvent<HTMLInputElement>) => {
    const old = value[index] ?? "";
    let typed = event.target.value;
    // The box kept its character and the caret sat beside it: only the other one is new.
    if (old !== "" && typed.length === 2 && (typed[0] === old || typed[1] === old)) typed = typed[0] === old ? typed[1]! : typed[0]!;
    if (typed.length <= 1) {
      const chars = Array.from({ length }, (_, box) => (box === index ? typed : (value[box] ?? "")));
      apply(leadingDigits(chars.join("")));
      if (/[0-9]/.test(typed) && index < length - 1) focusBox(index + 1);
      return;
    }
    const digits = apply(value.slice(0, index) + typed);
    focusBox(digits.length);
  };

  const keyDown = (index: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace") {
      event.preventDefault();
      if (value[index] !== undefined) {
        apply(value.slice(0, index));
      } else if (index > 0) {
        apply(value.slice(0, index - 1));
        focusBox(index - 1);
      }
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === "ArrowRight") {
      event.preventDefault();
      focusBox(index + 1);
    }
  };

  const paste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    const digits = apply(event.clipboardData.getData("text"));
    focusBox(digits.length);
  };

  return (
    <div className="vn-otp" role="group" aria-label="Verification code" data-testid={testId} onPaste={paste}>
      {Array.from({ length }, (_, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          className="vn-otp__box"
          value={value[index] ?? ""}
          onChange={typeInto(index)}
          onKeyDown={keyDown(index)}
          onFocus={(event) => event.target.select()}
          disabled={disabled}
          inputMode="numeric"
          autoComplete={index === 0 ? "one-time-code" : "off"}
          aria-label={`Digit ${index + 1}`}
          data-testid={`${testId}-digit-${index}`}
        />
      ))}
    </div>
  );
}
