import type { Clock } from "../util/clock";
import { isoTime } from "../util/clock";

export interface SentMail {
  to: string;
  subject: string;
  text: string;
  /** The one-time code the message carries, when it carries one. */
  code: string | null;
  sentAt: string;
}

const SINK_LIMIT = 1000;

/**
 * The server's only way out to people. There is no mail relay on a developer's machine, so messages are kept
 * in memory (readable by the test hooks) and, for someone running the server by hand, written to the terminal.
 */
export class Mailer {
  private readonly sent: SentMail[] = [];

  constructor(
    private readonly clock: Clock,
    private readonly printToConsole: boolean,
  ) {}

  send(to: string, subject: string, text: string, code: string | null = null): void {
    const mail: SentMail = { to, subject, text, code, sentAt: isoTime(this.clock()) };
    this.sent.push(mail);
    if (this.sent.length > SINK_LIMIT) this.sent.shift();
    if (this.printToConsole) console.log(`[mail] to ${to}: ${subject}\n${text}\n`);
  }

  sentTo(address: string): SentMail[] {
    const wanted = address.trim().toLowerCase();
    return this.sent.filter((mail) => mail.to === wanted);
  }
}
