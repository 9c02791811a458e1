// Descriptions are written by other members of the workspace, so their Markdown is drawn as React
// elements from the parser's tokens: no HTML string ever reaches the page, raw HTML in the text shows
// as the text it is, images are not fetched, and every link click is the app's to handle.
import { Image } from "lucide-react";
import { Lexer, type Token, type Tokens } from "marked";
import { useMemo, type MouseEvent, type ReactNode } from "react";
import { joinClasses } from "../design/join-classes";
import { decodeCharacterReferences } from "./html-entities";
import { openableLink } from "./link-target";
import "./markdown.css";

export interface MarkdownViewProps {
  source: string;
  /** Called with an http(s) address whose link was clicked; other links do nothing. */
  onOpenLink: (url: string) => void;
  testId?: string;
}

type Open = (url: string) => void;

/**
 * How deeply nested quotes, lists and inline marks are drawn as elements. Descriptions come from any
 * member and may be nested thousands deep; what lies deeper shows as the text that was written.
 */
export const MAX_MARKDOWN_NESTING = 16;

/** The text as written, for what this view does not draw as elements. */
const plainText = (key: number, text: string): ReactNode => (
  <span key={key} className="vn-markdown__raw">
    {text}
  </span>
);

function MarkdownLink({ href, title, open, image = false, children }: { href: string; title?: string | null; open: Open; image?: boolean; children: ReactNode }) {
  const target = openableLink(href);
  const click = (event: MouseEvent) => {
    event.preventDefault();
    if (target !== null) open(target);
  };
  const className = joinClasses("vn-markdown__link", target === null && "vn-markdown__link--inert");
  return (
    <a href={target ?? undefined} title={title ?? (image ? href : undefined)} className={className} onClick={click} onAuxClick={(event) => event.preventDefault()}>
      {image && <Image size={12} aria-hidden="true" className="vn-markdown__image-icon" />}
      {children}
    </a>
  );
}

function inline(tokens: readonly Token[] | undefined, open: Open, depth: number): ReactNode[] {
  return (tokens ?? []).map((token, index) => inlineToken(token, index, open, depth + 1));
}

function inlineToken(token: Token, key: number, open: Open, depth: number): ReactNode {
  if (depth > MAX_MARKDOWN_NESTING) return plainText(key, token.raw);
  switch (token.type) {
    case "text":
      return token.tokens ? <span key={key}>{inline(token.tokens, open, depth)}</span> : decodeCharacterReferences((token as Tokens.Text).text);
    case "escape":
      return (token as Tokens.Escape).text;
    case "strong":
      return <strong key={key}>{inline(token.tokens, open, depth)}</strong>;
    case "em":
      return <em key={key}>{inline(token.tokens, open, depth)}</em>;
    case "del":
      return <del key={key}>{inline(token.tokens, open, depth)}</del>;
    case "codespan":
      return <code key={key}>{(token as Tokens.Codespan).text}</code>;
    case "br":
      return <br key={key} />;
    case "link": {
      const link = token as Tokens.Link;
      return (
        <MarkdownLink key={key} href={link.href} title={link.title} open={open}>
          {inline(link.tokens, open, depth)}
        </MarkdownLink>
      );
    }
    case "image": {
      // Loading it would tell whoever wrote the description that, when and from where it was read.
      const image = token as Tokens.Image;
      return (
        <MarkdownLink key={key} href={image.href} title={image.title} open={open} image>
          {image.text === "" ? image.href : image.text}
        </MarkdownLink>
      );
    }
    case "checkbox":
      return <input key={key} type="checkbox" checked={(token as Tokens.Checkbox).checked} disabled readOnly className="vn-markdown__task" />;
    default:
      // Raw HTML and anything this view does not draw: the text as written.
      return token.raw;
  }
}

function blocks(tokens: readonly Token[], open: Open, depth: number): ReactNode[] {
  return tokens.map((token, index) => blockToken(token, index, open, depth + 1));
}

function blockToken(token: Token, key: number, open: Open, depth: number): ReactNode {
  if (depth > MAX_MARKDOWN_NESTING) return plainText(key, token.raw);
  switch (token.type) {
    case "space":
    case "def":
      return null;
    case "paragraph":
      return <p key={key}>{inline(token.tokens, open, depth)}</p>;
    case "heading": {
      const Heading = `h${Math.min(Math.max((token as Tokens.Heading).depth, 1), 6)}` as "h1";
      return <Heading key={key}>{inline(token.tokens, open, depth)}</Heading>;
    }
    case "code":
      return (
        <pre key={key}>
          <code>{(token as Tokens.Code).text}</code>
        </pre>
      );
    case "blockquote":
      return <blockquote key={key}>{blocks((token as Tokens.Blockquote).tokens, open, depth)}</blockquote>;
    case "list": {
      const list = token as Tokens.List;
      const items = list.items.map((item, index) => <li key={index}>{blocks(item.tokens, open, depth)}</li>);
      return list.ordered ? (
        <ol key={key} start={typeof list.start === "number" ? list.start : undefined}>
          {items}
        </ol>
      ) : (
        <ul key={key}>{items}</ul>
      );
    }
    case "table": {
      const table = token as Tokens.Table;
      const cell = (each: Tokens.TableCell, index: number) => {
        const Cell = each.header ? "th" : "td";
        return (
          <Cell key={index} style={each.align ? { textAlign: each.align } : undefined}>
            {inline(each.tokens, open, depth)}
          </Cell>
        );
      };
      return (
        <table key={key}>
          <thead>
            <tr>{table.header.map(cell)}</tr>
          </thead>
          <tbody>
            {table.rows.map((row, index) => (
              <tr key={index}>{row.map(cell)}</tr>
            ))}
          </tbody>
        </table>
      );
    }
    case "hr":
      return <hr key={key} />;
    case "html":
      return (
        <p key={key} className="vn-markdown__raw">
          {(token as Tokens.HTML).text}
        </p>
      );
    case "text":
      // The items of a tight list hold their text without a paragraph around it.
      return <span key={key}>{token.tokens ? inline(token.tokens, open, depth) : decodeCharacterReferences((token as Tokens.Text).text)}</span>;
    default:
      return inlineToken(token, key, open, depth);
  }
}

/** The parsed text, or null when the parser gives up on it (it recurses once per level of nesting). */
function lexed(source: string): Token[] | null {
  try {
    return new Lexer({ gfm: true }).lex(source);
  } catch {
    return null;
  }
}

export function MarkdownView({ source, onOpenLink, testId }: MarkdownViewProps) {
  const tokens = useMemo(() => lexed(source), [source]);
  return (
    <div className="vn-markdown" data-testid={testId}>
      {tokens === null ? <p className="vn-markdown__raw">{source}</p> : blocks(tokens, onOpenLink, 0)}
    </div>
  );
}
