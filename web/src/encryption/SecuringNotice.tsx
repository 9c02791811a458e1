import { Spinner } from "../design/Spinner";
import { encryptionTexts } from "./encryption-texts";

export function SecuringNotice() {
  return (
    <div className="vn-enc-busy" role="status" data-testid="enc-busy">
      <Spinner size={14} label={encryptionTexts.setup.securing} />
      <span>{encryptionTexts.setup.securing}</span>
    </div>
  );
}
