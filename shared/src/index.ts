// The domain package: schemas, crypto and tree helpers shared by the front end, its workers and the
// development server. Each module re-exports its public names here.
export * from "./crypto/base64-schema";
export * from "./crypto/envelope-schema";
export * from "./crypto/key-records";
export * from "./schemas/fields";
export * from "./schemas/rows";
export * from "./schemas/request-parts";
export * from "./schemas/request-auth";
export * from "./schemas/payloads";
export * from "./schemas/workspace-item";
export * from "./schemas/sealed-size";
export * from "./schemas/account-fields";
export * from "./schemas/server-enums";
export * from "./schemas/user-records";
export * from "./schemas/sign-in-records";
export * from "./schemas/browser-sign-in-records";
export * from "./schemas/two-factor-records";
export * from "./schemas/passkey-records";
export * from "./schemas/account-records";
export * from "./schemas/workspace-key-records";
export * from "./schemas/workspace-records";
export * from "./schemas/item-records";
export * from "./schemas/favourite-records";
export * from "./tree/sort-keys";
export * from "./tree/item-tree";
export * from "./tree/parent-rules";
