import { Boxes } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { joinClasses } from "../../design/join-classes";
import { useBridge } from "../../platform/bridge-context";
import { authMessages } from "../auth-messages";
import "./auth-screens.css";

export interface AuthLayoutProps {
  testId?: string;
  topRight?: ReactNode;
  children: ReactNode;
}

/** The frame of every signed-out and encryption screen: the brand, the content, the version. */
export function AuthLayout({ testId, topRight, children }: AuthLayoutProps) {
  const bridge = useBridge();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    bridge.app.info().then(
      (info) => current && setVersion(info.version),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [bridge]);

  return (
    <main className="vn-auth" data-testid={testId}>
      <header className="vn-auth__header">
        <div className="vn-auth__brand">
          <Boxes size={20} aria-hidden="true" className="vn-auth__logo" />
          <span>{authMessages.appName}</span>
        </div>
        {topRight && <div className="vn-auth__top-right">{topRight}</div>}
      </header>
      <div className="vn-auth__content">{children}</div>
      <footer className="vn-auth__version">{version !== null && `v${version}`}</footer>
    </main>
  );
}

export interface AuthCardProps {
  title: ReactNode;
  subtitle?: ReactNode;
  centered?: boolean;
  /** For content that needs more room than a form, such as the Recovery Key's 24 words. */
  wide?: boolean;
  children?: ReactNode;
}

export function AuthCard({ title, subtitle, centered = false, wide = false, children }: AuthCardProps) {
  return (
    <section className={joinClasses("vn-auth-card", centered && "vn-auth-card--centered", wide && "vn-auth-card--wide")}>
      <h1 className="vn-auth-card__title">{title}</h1>
      {subtitle && <p className="vn-auth-card__subtitle">{subtitle}</p>}
      {children}
    </section>
  );
}
