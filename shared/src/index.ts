// The domain package: schemas, crypto and tree helpers shared by the front end, its workers and the
// development server. Each module re-exports its public names here.
export * from "./crypto/base64-schema";
export * from "./crypto/envelope-schema";
export * from "./crypto/key-records";
