// The key-operations worker: passphrase hashing takes long enough to freeze the page, so it runs here.
import sodium from "libsodium-wrappers-sumo";
import { serveKeyOps, type KeyOpsWorkerScope } from "@velorn/shared/crypto/key-worker-loop";

// The page's type library describes `self` as a window, whose postMessage takes a target origin; in
// a worker it takes the transfer list.
serveKeyOps(self as unknown as KeyOpsWorkerScope, sodium.ready.then(() => sodium));
