/**
 * A map kept as many small ones. A map of 100,000 entries that grows copies all of them into a
 * table twice as large in one go, about 10 ms for string keys, and an index built a part at a time
 * between the page's tasks would hold the page for all of it; small ones grow a sixteenth at a time.
 */
const SHARDS = 16;

export class ShardedMap<V> {
  private readonly shards = Array.from({ length: SHARDS }, () => new Map<string, V>());

  /** The key's last few characters spread ids that share their time-ordered start. */
  private shardOf(key: string): Map<string, V> {
    let hash = 0;
    for (let at = Math.max(0, key.length - 4); at < key.length; at++) hash = (Math.imul(hash, 31) + key.charCodeAt(at)) | 0;
    return this.shards[(hash >>> 0) % SHARDS]!;
  }

  get size(): number {
    return this.shards.reduce((sum, shard) => sum + shard.size, 0);
  }

  get(key: string): V | undefined {
    return this.shardOf(key).get(key);
  }

  has(key: string): boolean {
    return this.shardOf(key).has(key);
  }

  set(key: string, value: V): this {
    this.shardOf(key).set(key, value);
    return this;
  }

  delete(key: string): boolean {
    return this.shardOf(key).delete(key);
  }

  clear(): void {
    for (const shard of this.shards) shard.clear();
  }

  /** Every entry, a shard at a time: a generator over 100,000 entries costs several times this. */
  forEach(visit: (value: V, key: string) => void): void {
    for (const shard of this.shards) shard.forEach(visit);
  }
}
