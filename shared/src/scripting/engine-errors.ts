// Turns what the sandboxed engine threw into the sentence a user reads.
import type { SandboxLimits, ScriptError } from "./script-records";

export function timeoutMessage(limits: SandboxLimits): string {
  return `Script timed out after ${limits.timeoutMs / 1000} s`;
}

export function outOfMemoryMessage(limits: SandboxLimits): string {
  return `Script ran out of memory (${limits.memoryBytes / 1_048_576} MB limit)`;
}

export type EngineErrorKind = "interrupted" | "out_of_memory" | "other";

interface DumpedError {
  name?: unknown;
  message?: unknown;
  stack?: unknown;
}

function isErrorLike(value: unknown): value is DumpedError {
  return typeof value === "object" && value !== null && "message" in value;
}

export function engineErrorKind(dumped: unknown): EngineErrorKind {
  if (isErrorLike(dumped) && dumped.name === "InternalError") {
    if (dumped.message === "interrupted") return "interrupted";
    if (dumped.message === "out of memory") return "out_of_memory";
  }
  // An engine that cannot even allocate its error object throws null.
  if (dumped === null) return "out_of_memory";
  return "other";
}

/** Describes a value the engine threw, as the engine handed it back (already copied out). */
export function describeEngineError(dumped: unknown, limits: SandboxLimits): ScriptError {
  switch (engineErrorKind(dumped)) {
    case "interrupted":
      return { message: timeoutMessage(limits) };
    case "out_of_memory":
      return { message: outOfMemoryMessage(limits) };
    case "other":
      break;
  }
  if (!isErrorLike(dumped)) return { message: String(dumped) };
  const name = dumped.name === undefined ? "Error" : String(dumped.name);
  const message = `${name === "Error" ? "" : `${name}: `}${String(dumped.message)}`;
  return typeof dumped.stack === "string" && dumped.stack !== "" ? { message, stack: dumped.stack } : { message };
}

/**
 * Describes an error of this side (a failed host call, a crashed engine call). Its stack lists this
 * side's frames, which say nothing about the user's script, so only the message is kept.
 */
export function describeHostError(error: unknown): ScriptError {
  if (error instanceof Error) return { message: error.name === "Error" ? error.message : `${error.name}: ${error.message}` };
  return { message: String(error) };
}
