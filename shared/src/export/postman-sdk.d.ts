// The Postman SDK ships its types without naming them in its package manifest; the tests use only this.
declare module "postman-collection" {
  export class Collection {
    constructor(definition?: unknown);
    toJSON(): unknown;
  }
}
