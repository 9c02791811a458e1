// curl's command-line options as the importer reads them: which take a value, and the long name of
// each short one.

/** Short options that take a value, with their long names. */
const SHORT_WITH_VALUE: Readonly<Record<string, string>> = {
  X: "--request", H: "--header", d: "--data", F: "--form", u: "--user", A: "--user-agent", b: "--cookie",
  e: "--referer", m: "--max-time", o: "--output", x: "--proxy", w: "--write-out", E: "--cert",
  T: "--upload-file", c: "--cookie-jar", r: "--range", K: "--config",
  // Options the request has no use for, known so that their values are not taken for the URL.
  C: "--continue-at", D: "--dump-header", P: "--ftp-port", Q: "--quote", U: "--proxy-user",
  Y: "--speed-limit", t: "--telnet-option", y: "--speed-time", z: "--time-cond",
};

const SHORT_WITHOUT_VALUE: Readonly<Record<string, string>> = {
  G: "--get", I: "--head", L: "--location", k: "--insecure", s: "--silent", S: "--show-error",
  v: "--verbose", i: "--include", f: "--fail", g: "--globoff", N: "--no-buffer", "#": "--progress-bar",
  "0": "--http1.0", "1": "--tlsv1", "2": "--sslv2", "3": "--sslv3", "4": "--ipv4", "6": "--ipv6",
};

const LONG_WITH_VALUE = new Set([
  ...Object.values(SHORT_WITH_VALUE),
  "--data-raw", "--data-binary", "--data-ascii", "--data-urlencode", "--json", "--url", "--connect-timeout",
  "--retry", "--cacert", "--key", "--resolve", "--max-redirs", "--form-string", "--oauth2-bearer",
]);

/**
 * Further options of curl that take a value and mean nothing for the request. They are skipped with
 * their value and a warning, rather than letting the value pass for the URL.
 */
export const SKIPPED_WITH_VALUE = new Set([
  "--continue-at", "--dump-header", "--ftp-port", "--quote", "--proxy-user", "--speed-limit",
  "--telnet-option", "--speed-time", "--time-cond", "--limit-rate", "--max-filesize", "--interface",
  "--noproxy", "--proxy-header", "--capath", "--cert-type", "--key-type", "--ciphers", "--netrc-file",
  "--unix-socket", "--abstract-unix-socket", "--trace", "--trace-ascii", "--stderr", "--pass",
  "--proxy-cacert", "--proxy-capath", "--proxy-cert", "--proxy-cert-type", "--proxy-key",
  "--proxy-key-type", "--proxy-pass", "--proxy-ciphers", "--proxy-crlfile", "--preproxy",
  "--socks4", "--socks4a", "--socks5", "--socks5-hostname", "--proxy1.0", "--dns-servers",
  "--dns-interface", "--dns-ipv4-addr", "--dns-ipv6-addr", "--local-port", "--retry-delay",
  "--retry-max-time", "--expect100-timeout", "--happy-eyeballs-timeout-ms", "--keepalive-time",
  "--login-options", "--mail-from", "--mail-rcpt", "--mail-auth", "--sasl-authzid", "--tls-max",
  "--tlsuser", "--tlspassword", "--tls13-ciphers", "--pinnedpubkey", "--crlfile", "--egd-file",
  "--random-file", "--engine", "--hostpubmd5", "--hostpubsha256", "--pubkey", "--krb", "--delegation",
  "--output-dir", "--create-file-mode", "--connect-to", "--aws-sigv4", "--request-target",
  "--service-name", "--proto", "--proto-redir", "--proto-default", "--parallel-max", "--rate",
  "--ftp-method", "--ftp-account", "--ftp-alternative-to-user", "--ftp-ssl-ccc-mode", "--etag-compare",
  "--etag-save", "--url-query", "--doh-url", "--ip-tos", "--vlan-priority", "--variable", "--ech",
  "--ssl-sessions", "--proxy-tls13-ciphers", "--proxy-tlsuser", "--proxy-tlspassword",
  "--proxy-pinnedpubkey", "--proxy-service-name", "--socks5-gssapi-service", "--hsts", "--alt-svc",
]);

/** One option as read from the words: `flag` is its long name, or null for a plain word. */
export interface FlagRecord {
  flag: string | null;
  value: string;
}

const takesValue = (flag: string) => LONG_WITH_VALUE.has(flag) || SKIPPED_WITH_VALUE.has(flag);

export function readFlagRecords(words: readonly string[]): FlagRecord[] {
  const records: FlagRecord[] = [];
  for (let i = 0; i < words.length; i++) {
    const word = words[i]!;
    if (word.startsWith("--")) {
      if (takesValue(word)) records.push({ flag: word, value: words[++i] ?? "" });
      else records.push({ flag: word, value: "" });
    } else if (word.startsWith("-") && word.length > 1) {
      for (let j = 1; j < word.length; j++) {
        const letter = word[j]!;
        const valued = SHORT_WITH_VALUE[letter];
        if (valued !== undefined) {
          const rest = word.slice(j + 1);
          records.push({ flag: valued, value: rest !== "" ? rest : (words[++i] ?? "") });
          break;
        }
        records.push({ flag: SHORT_WITHOUT_VALUE[letter] ?? `-${letter}`, value: "" });
      }
    } else {
      records.push({ flag: null, value: word });
    }
  }
  return records;
}
