// The key-operations worker: passphrase hashing takes long enough to freeze the page, so it runs here.
import sodium from "libsodium-wrappers-sumo";
import { serveKeyOps } from "@velorn/shared/crypto/key-worker-loop";

serveKeyOps(self, sodium.ready.then(() => sodium));
