import qrcode from "qrcode-generator";
import { newTotpSecret } from "../security/totp";

const ISSUER = "Velorn";

/** A new authenticator secret with the otpauth URL and QR image that carry it to an app. */
export function totpEnrolment(accountEmail: string) {
  const secret = newTotpSecret();
  const label = encodeURIComponent(`${ISSUER}:${accountEmail}`);
  const otpauthUrl = `otpauth://totp/${label}?secret=${secret}&issuer=${ISSUER}&algorithm=SHA1&digits=6&period=30`;
  const qr = qrcode(0, "M");
  qr.addData(otpauthUrl);
  qr.make();
  return { secret, otpauthUrl, qrDataUrl: qr.createDataURL(4, 4) };
}
